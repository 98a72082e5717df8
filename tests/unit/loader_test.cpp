// Loading a shared library when first needed: a library and a function that are there, and
// the reasons given for ones that are not.
#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "platform/loader/library.h"

namespace {

TEST(LoaderTest, FindsAFunctionOfALibraryByItsSoname) {
    std::string error;
    void* c = OpenLibrary("libc.so.6", error);
    ASSERT_NE(c, nullptr) << error;
    size_t (*length)(const char*) = nullptr;
    ASSERT_TRUE(FindFunction(c, "strlen", length, error)) << error;
    EXPECT_EQ(length("twelve bytes"), 12u);
    EXPECT_EQ(OpenLibrary("libc.so.6", error), c) << "opened again, the same library";
}

TEST(LoaderTest, WhatIsMissingIsNamedInTheReason) {
    std::string error;
    EXPECT_EQ(OpenLibrary("libballs-missing.so.1", error), nullptr);
    EXPECT_NE(error.find("libballs-missing.so.1"), std::string::npos) << error;

    void* c = OpenLibrary("libc.so.6", error);
    ASSERT_NE(c, nullptr) << error;
    error.clear();
    void (*missing)() = nullptr;
    EXPECT_FALSE(FindFunction(c, "balls_no_such_function", missing, error));
    EXPECT_EQ(missing, nullptr);
    EXPECT_NE(error.find("balls_no_such_function"), std::string::npos) << error;
}

}  // namespace
