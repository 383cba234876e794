/*
 * Sorts a program's arguments into options, their values and positional arguments, against a table
 * of options given at construction. Parse walks argv once, looks up each name through Find and
 * lets TakeValue consume a following argument where one is due. What was found and the values are
 * kept per option, under its index in the table. Parsing goes on after an error, so ErrorText can
 * name all the unknown options together.
 */
#include "CommandLine.h"

#include <utility>

// The sizes come from m_options because the parameter has been moved from by then, so m_options
// must be declared before the other two members.
CCommandLine::CCommandLine(std::vector<Option> options)
    : m_options(std::move(options)), m_found(m_options.size(), false), m_values(m_options.size())
{
}

int CCommandLine::Find(const std::string& name) const
{
    for (std::size_t i = 0; i < m_options.size(); ++i) {
        for (const std::string& n : m_options[i].names) {
            if (n == name) {
                return int(i);
            }
        }
    }
    return -1;
}

// next is the caller's loop index: taking the following argument advances it, so that argument is
// not parsed again, even if it starts with a dash.
bool CCommandLine::TakeValue(int option, const std::string& argument, int& next, int argc,
                             const char* const* argv)
{
    if (option < 0) {
        return true; // already reported as unknown
    }
    const std::size_t assign = argument.find('=');
    if (!m_options[std::size_t(option)].takesValue) {
        if (assign != std::string::npos) {
            m_error = "Unexpected value after '" + argument.substr(0, assign) + "'.";
            return false;
        }
        return true;
    }
    if (assign != std::string::npos) {
        m_values[std::size_t(option)].push_back(argument.substr(assign + 1));
        return true;
    }
    if (next + 1 >= argc) {
        m_error = "Missing value after '" + argument + "'.";
        return false;
    }
    m_values[std::size_t(option)].emplace_back(argv[++next]);
    return true;
}

bool CCommandLine::Parse(int argc, const char* const* argv)
{
    bool ok = true;
    bool onlyPositional = false;
    const auto found = [this](const std::string& name) {
        const int option = Find(name);
        if (option < 0) {
            m_unknown.push_back(name);
        } else {
            m_found[std::size_t(option)] = true;
        }
        return option;
    };
    for (int i = 1; i < argc; ++i) {
        const std::string argument = argv[i];
        if (onlyPositional || argument.size() < 2 || argument[0] != '-') {
            m_positional.push_back(argument); // "-" too
            continue;
        }
        if (argument == "--") {
            onlyPositional = true;
            continue;
        }
        if (argument[1] == '-') {
            // Without '=' the count is npos - 2, still huge, so substr runs to the end; "--size=5"
            // gives 6 - 2 = 4 characters, "size".
            const std::string name = argument.substr(2, argument.find('=') - 2);
            const int option = found(name);
            ok = option >= 0 && ok;
            if (option >= 0 && !TakeValue(option, argument, i, argc, argv)) {
                ok = false;
            }
            continue;
        }
        // Short options run together: one that takes a value ends the run with it.
        int last = -1;
        bool valueFound = false;
        for (std::size_t at = 1; at < argument.size(); ++at) {
            last = found(argument.substr(at, 1));
            if (last < 0) {
                ok = false;
                continue;
            }
            if (m_options[std::size_t(last)].takesValue) {
                // With o taking a value, "-ofile" and "-o=file" both give "file", and "-o=" gives
                // an empty value.
                if (at + 1 < argument.size()) {
                    if (argument[at + 1] == '=') {
                        ++at;
                    }
                    m_values[std::size_t(last)].push_back(argument.substr(at + 1));
                    valueFound = true;
                }
                break;
            }
            // Stops at a flag followed by '=', so that TakeValue reports the unexpected value
            // instead of '=' being looked up as an option.
            if (at + 1 < argument.size() && argument[at + 1] == '=') {
                break;
            }
        }
        if (!valueFound && !TakeValue(last, argument, i, argc, argv)) {
            ok = false;
        }
    }
    return ok && m_unknown.empty();
}

std::string CCommandLine::ErrorText() const
{
    // A missing or unexpected value takes precedence over unknown names.
    if (!m_error.empty()) {
        return m_error;
    }
    if (m_unknown.size() == 1) {
        return "Unknown option '" + m_unknown.front() + "'.";
    }
    if (m_unknown.size() > 1) {
        std::string names = m_unknown.front();
        for (std::size_t i = 1; i < m_unknown.size(); ++i) {
            names += ", " + m_unknown[i];
        }
        return "Unknown options: " + names + ".";
    }
    return {};
}

// The last value given wins; an empty result means either no value or an empty one. The index is
// not checked against the table.
std::string CCommandLine::Value(std::size_t option) const
{
    return m_values[option].empty() ? std::string() : m_values[option].back();
}
