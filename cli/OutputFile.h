#pragma once
#include <QByteArray>

#include <string>

// Where every output of the tool goes. "-" is standard output. A path naming something
// that exists and is not a regular file (a device, a FIFO) is opened and written in place
// as a stream: renaming over it would replace the node with a file. Anything else is
// written to a temporary file in the same folder that replaces the target only once every
// byte is on the disk, so a failure leaves the old file as it was and no temporary behind.
// A failure is thrown as CCliError naming the file and the system's reason.
class COutputFile
{
public:
    static void Write(const std::string& path, const QByteArray& bytes);

    // The name a failure message gives the output at path.
    static std::string DisplayName(const std::string& path);
};
