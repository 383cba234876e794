#pragma once
// Names for the cases of a parameterised test, so that test listings and failures say which
// case it is instead of a byte dump of the parameter.
#include <gtest/gtest.h>

#include <cctype>
#include <string>

// The case's own words as a test name: gtest takes letters, digits and '_' only.
inline std::string CaseName(const std::string& words)
{
    std::string name = words;
    for (char& c : name) {
        if (!std::isalnum(static_cast<unsigned char>(c))) {
            c = '_';
        }
    }
    return name;
}

// The name generator of INSTANTIATE_TEST_SUITE_P for a parameter with a `name` member.
struct CCaseName
{
    template <class Param> std::string operator()(const ::testing::TestParamInfo<Param>& info) const
    {
        return CaseName(info.param.name);
    }
};
