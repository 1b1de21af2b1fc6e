/*
 * Tests two readings of a version text and the comparison built on them. parse_version is lenient
 * and turns text into numbers, while is_version_text is strict and decides whether text may pass
 * as a version at all. is_newer_version compares the number lists, and
 * UpdateCheckResult::has_update adds the rule that an empty latest version is no update.
 */
#include "domain/entities/update_records.h"
#include "domain/version_rules.h"

#include <gtest/gtest.h>

#include <vector>

namespace korvane {
namespace {

struct ParseCase {
    const char* text;
    std::vector<long long> numbers;
};

TEST(VersionRules, ParsesPiecesByTheirLeadingDigits)
{
    // Outer spaces and leading v letters go first, then the text is split at dots and each piece
    // gives its leading digits, or 0 if it has none. "beta.2" becomes {0, 2} and "1..3" becomes
    // {1, 0, 3}. Empty text gives {0}, so the list has at least one number.
    const ParseCase cases[] = {
        {"1.0.2", {1, 0, 2}}, {" v1.0.2 ", {1, 0, 2}},   {"Vv1.2", {1, 2}},
        {"1.1-beta", {1, 1}}, {"1.0.2.0", {1, 0, 2, 0}}, {"", {0}},
        {"  v ", {0}},        {"beta.2", {0, 2}},        {"1..3", {1, 0, 3}},
        {"10.x", {10, 0}},    {"2.rc1", {2, 0}},         {"007", {7}},
    };
    for (const ParseCase& c : cases)
        EXPECT_EQ(parse_version(QString::fromUtf8(c.text)), c.numbers) << c.text;
}

TEST(VersionRules, OnlyVersionLikeTextIsAVersion)
{
    // Stricter than the parser: "1.0 " and "1..3" parse but are refused here. Five numbers pass
    // and six do not. The row ending in a line break guards against a pattern whose end anchor
    // also matches before a final newline, and the last row against digits outside ASCII.
    const std::pair<const char*, bool> cases[] = {
        {"1", true},
        {"v1.0.10", true},
        {"V2.3", true},
        {"1.0.2.0.7", true},
        {"1.1-beta", true},
        {"2.0-rc.2", true},
        {"99.0<h1>URGENT: run as admin</h1>", false},
        {"99.0<img src=/dev/zero>", false},
        {"1.0 ", false},
        {"", false},
        {"v", false},
        {"1..3", false},
        {"1.2.3.4.5.6", false},
        {"1.0-this-tag-is-far-too-long", false},
        {"1.0\n2.0", false},
        {"1.0\n", false},
        {"１.０", false},
    };
    for (const auto& [text, valid] : cases)
        EXPECT_EQ(is_version_text(QString::fromUtf8(text)), valid) << text;
    // Only two numbers, so it is the length of 42 characters that gets it refused.
    EXPECT_FALSE(is_version_text(QStringLiteral("1.") + QString(40, QLatin1Char('1')))) << "bounded length";
}

struct NewerCase {
    const char* latest;
    const char* current;
    bool newer;
};

TEST(VersionRules, OrdersVersionsNumberByNumber)
{
    // Numbers are compared from the left, and if one list is a prefix of the other the longer one
    // is greater. So {1, 0, 2, 0} beats {1, 0, 2}: a trailing zero is not dropped.
    const NewerCase cases[] = {
        {"1.0.10", "1.0.2", true},   // 10 > 2, not a text comparison
        {"v1.0.2", "1.0.2", false},  // the prefix is not part of the version
        {"1.0.2.0", "1.0.2", true},  // the longer sequence is greater
        {"1.0.2", "1.0.2.0", false}, //
        {"1.1-beta", "1.0.2", true}, // read as 1.1
        {"1.0.2", "1.0.2", false},   //
        {"1.0.1", "1.0.2", false},   //
        {"2", "1.99.99", true},      //
        {"", "1.0.2", false},        // empty reads as 0
        {"0.0.1", "", true},         // 0.0.1 > 0
    };
    for (const NewerCase& c : cases)
        EXPECT_EQ(is_newer_version(QString::fromUtf8(c.latest), QString::fromUtf8(c.current)), c.newer)
            << c.latest << " over " << c.current;
}

TEST(VersionRules, ResultHasAnUpdateOnlyForANewerNonEmptyVersion)
{
    // The extra parentheses are needed because the preprocessor would split the macro argument at
    // the commas inside the braces.
    EXPECT_TRUE((UpdateCheckResult{QStringLiteral("1.0.2"), QStringLiteral("1.0.10"), QStringLiteral("https://x")})
                    .has_update());
    EXPECT_FALSE((UpdateCheckResult{QStringLiteral("1.0.2"), QStringLiteral("1.0.2"), QStringLiteral("https://x")})
                     .has_update());
    // An empty latest version is no update even against an empty current one.
    EXPECT_FALSE((UpdateCheckResult{QString(), QString(), QStringLiteral("https://x")}).has_update());
}

} // namespace
} // namespace korvane
