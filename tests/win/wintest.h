#pragma once

// A small test runner for the Windows test program (MinGW-w64 has no
// GoogleTest here): WIN_TEST registers a test, CHECK and CHECK_EQ record
// failures and go on. Helpers for files and folders below the temp folder.

#include <cstdint>
#include <string>
#include <type_traits>
#include <vector>

namespace WinTest {

struct Case
{
    const char *name;
    void (*run)();
};
std::vector<Case> &cases();

struct Registration
{
    Registration(const char *name, void (*run)()) { cases().push_back({name, run}); }
};

void fail(const char *file, int line, const std::string &what);

std::string utf8(const std::wstring &text);

template<typename T> std::string show(const T &value)
{
    if constexpr (std::is_same_v<T, std::wstring>)
        return '"' + utf8(value) + '"';
    else if constexpr (std::is_same_v<T, std::string>)
        return '"' + value + '"';
    else if constexpr (std::is_enum_v<T>)
        return std::to_string(static_cast<long long>(value));
    else if constexpr (std::is_arithmetic_v<T>)
        return std::to_string(value);
    else if constexpr (std::is_same_v<
                           T,
                           std::vector<
                               std::wstring>> || std::is_same_v<T, std::vector<std::string>>) {
        std::string text = "{";
        for (const auto &item : value)
            text += (text.size() > 1 ? ", " : "") + show(item);
        return text + "}";
    } else
        return "(value)";
}

// A new empty folder below the temp folder, named `name`, with a trailing
// backslash; an earlier one of that name is removed first.
std::wstring freshFolder(const std::wstring &name);
bool writeFile(const std::wstring &path, const std::string &content);
// The content, or "(missing)" when the file cannot be read.
std::string readFile(const std::wstring &path);
bool exists(const std::wstring &path);
// This program's folder, with a trailing backslash.
std::wstring programFolder();

} // namespace WinTest

#define WIN_TEST(name)                                                                             \
    static void name();                                                                            \
    static const WinTest::Registration name##Registration(#name, name);                            \
    static void name()

#define CHECK(condition)                                                                           \
    do {                                                                                           \
        if (!(condition))                                                                          \
            WinTest::fail(__FILE__, __LINE__, #condition);                                         \
    } while (0)

#define CHECK_EQ(actual, expected)                                                                 \
    do {                                                                                           \
        const auto &actual_ = (actual);                                                            \
        const auto &expected_ = (expected);                                                        \
        if (!(actual_ == expected_))                                                               \
            WinTest::fail(__FILE__, __LINE__,                                                      \
                          std::string(#actual " == " #expected ": got ") + WinTest::show(actual_)  \
                              + ", want " + WinTest::show(expected_));                             \
    } while (0)
