<?xml version="1.0" encoding="utf-8"?>
<!DOCTYPE TS>
<TS version="2.1" language="pt_BR" sourcelanguage="en">
<context>
    <name>CDRAVEKApp</name>
    <message>
        <source>Untitled</source>
        <translation>Sem título</translation>
    </message>
    <message>
        <source>%1 was not found.</source>
        <translation>%1 não foi encontrado.</translation>
    </message>
    <message>
        <source>Access to %1 was denied.</source>
        <translation>O acesso a %1 foi negado.</translation>
    </message>
    <message>
        <source>%1 is not a valid file name.</source>
        <translation>%1 não é um nome de arquivo válido.</translation>
    </message>
    <message>
        <source>%1 is in use by another program.</source>
        <translation>%1 está sendo usado por outro programa.</translation>
    </message>
    <message>
        <source>Too many files are open to open %1.</source>
        <translation>Há arquivos abertos demais para abrir %1.</translation>
    </message>
    <message>
        <source>The disk is full while writing %1.</source>
        <translation>O disco ficou cheio durante a gravação de %1.</translation>
    </message>
    <message>
        <source>An input/output error occurred while reading %1.</source>
        <translation>Ocorreu um erro de entrada/saída durante a leitura de %1.</translation>
    </message>
    <message>
        <source>An unexpected error occurred while reading %1.</source>
        <translation>Ocorreu um erro inesperado durante a leitura de %1.</translation>
    </message>
    <message>
        <source>Save changes to %1?</source>
        <translation>Salvar alterações em %1?</translation>
    </message>
    <message>
        <source>%1 is a pipe or a device, not a file: drawings are opened from files only.</source>
        <translation>%1 é um pipe ou um dispositivo, não um arquivo: desenhos só são abertos de arquivos.</translation>
    </message>
    <message>
        <source>There is not enough memory to read it.</source>
        <translation>Não há memória suficiente para lê-lo.</translation>
    </message>
    <message>
        <source>Unexpected file format.</source>
        <translation>Formato de arquivo inesperado.</translation>
    </message>
    <message>
        <source>There is not enough memory to save %1.</source>
        <translation>Não há memória suficiente para salvar %1.</translation>
    </message>
    <message>
        <source>%1 could not be saved: %2.</source>
        <translation>Não foi possível salvar %1: %2.</translation>
    </message>
    <message>
        <source>Open</source>
        <translation>Abrir</translation>
    </message>
    <message>
        <source>Save As</source>
        <translation>Salvar como</translation>
    </message>
    <message>
        <source>All Files (*)</source>
        <translation>Todos os arquivos (*)</translation>
    </message>
</context>
<context>
    <name>CFileProgress</name>
    <message>
        <source>Opening %1…</source>
        <translation>Abrindo %1…</translation>
    </message>
    <message>
        <source>Saving %1…</source>
        <translation>Salvando %1…</translation>
    </message>
</context>
<context>
    <name>CFrameworkTexts</name>
    <message>
        <source>unexpected end of file</source>
        <translation>fim de arquivo inesperado</translation>
    </message>
    <message>
        <source>bad object reference</source>
        <translation>referência de objeto inválida</translation>
    </message>
    <message>
        <source>unexpected object class</source>
        <translation>classe de objeto inesperada</translation>
    </message>
    <message>
        <source>unexpected object version</source>
        <translation>versão de objeto inesperada</translation>
    </message>
    <message>
        <source>archive is read-only</source>
        <translation>arquivamento somente para leitura</translation>
    </message>
    <message>
        <source>archive is write-only</source>
        <translation>arquivamento somente para gravação</translation>
    </message>
    <message>
        <source>archive error</source>
        <translation>erro de arquivamento</translation>
    </message>
    <message>
        <source>file not found</source>
        <translation>arquivo não encontrado</translation>
    </message>
    <message>
        <source>invalid path</source>
        <translation>caminho inválido</translation>
    </message>
    <message>
        <source>too many open files</source>
        <translation>arquivos abertos demais</translation>
    </message>
    <message>
        <source>access denied</source>
        <translation>acesso negado</translation>
    </message>
    <message>
        <source>disk full</source>
        <translation>disco cheio</translation>
    </message>
    <message>
        <source>input/output error</source>
        <translation>erro de entrada/saída</translation>
    </message>
    <message>
        <source>file is locked</source>
        <translation>arquivo bloqueado</translation>
    </message>
    <message>
        <source>seek failed</source>
        <translation>falha ao posicionar no arquivo</translation>
    </message>
    <message>
        <source>file error</source>
        <translation>erro de arquivo</translation>
    </message>
    <message>
        <source>out of memory</source>
        <translation>memória insuficiente</translation>
    </message>
    <message>
        <source>unexpected error</source>
        <translation>erro inesperado</translation>
    </message>
    <message>
        <source>system error %1</source>
        <translation>erro %1 do sistema</translation>
    </message>
</context>
<context>
    <name>CMainFrame</name>
    <message>
        <source>Out of memory.</source>
        <translation>Memória insuficiente.</translation>
    </message>
    <message>
        <source>The command failed: %1.</source>
        <translation>O comando falhou: %1.</translation>
    </message>
</context>
</TS>
