#pragma once
// The tool's command line: options and positional arguments, read the way the tool has
// always read them. Options may come anywhere; "--" ends them and a lone "-" is an
// argument (standard input or output). A long option is "--name" or "--name=value" (its
// value otherwise the next argument); short ones may be run together ("-hs 64"), and
// one that takes a value takes the rest of its argument ("-s64", "-s=64") or else the
// next. Arguments are bytes, passed on unchanged.
#include <string>
#include <vector>

class CCommandLine
{
public:
    struct Option
    {
        std::vector<std::string> names; // one-letter names are also short options
        bool takesValue = false;
    };

    explicit CCommandLine(std::vector<Option> options);

    // Reads argv[1..argc-1]. False on a problem, which ErrorText says.
    bool Parse(int argc, const char* const* argv);
    std::string ErrorText() const;

    // By the option's index in the list given to the constructor.
    bool IsSet(std::size_t option) const { return m_found[option]; }
    // The last value given for it, or empty.
    std::string Value(std::size_t option) const;
    const std::vector<std::string>& Positional() const { return m_positional; }

private:
    // The index of the option of that name, or -1.
    int Find(const std::string& name) const;
    // Takes the value of an option given as argument (whole), from after '=' or the next
    // argument; false, with the problem noted, when it has none or one it does not take.
    bool TakeValue(int option, const std::string& argument, int& next, int argc,
                   const char* const* argv);

    std::vector<Option> m_options;
    std::vector<bool> m_found;
    std::vector<std::vector<std::string>> m_values;
    std::vector<std::string> m_positional;
    std::vector<std::string> m_unknown;
    std::string m_error;
};
