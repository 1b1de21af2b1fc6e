#include "fixtures/test_environment.h"
#include "infrastructure/hashing/same_content_sets.h"

#include <gtest/gtest.h>

#include <QCryptographicHash>

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <sys/stat.h>

#include <functional>
#include <string>
#include <vector>

namespace korvane {
namespace {

using Sets = std::vector<std::vector<int>>;

// The sets' members, and checks that each set's digest is the SHA-256 of its first
// member's content: a digest begun before its set split, or before a member dropped out,
// must still be that of the content the members share.
Sets members_checked(const std::vector<ContentSet>& sets, const std::vector<QByteArray>& contents)
{
    Sets members;
    for (const ContentSet& set : sets) {
        const QByteArray& content = contents.at(static_cast<std::size_t>(set.members.front()));
        EXPECT_EQ(set.sha256,
                  QString::fromLatin1(QCryptographicHash::hash(content, QCryptographicHash::Sha256).toHex()))
            << "set starting at " << set.members.front();
        members.push_back(set.members);
    }
    return members;
}

QByteArray pattern(int size, int seed)
{
    QByteArray bytes(size, '\0');
    std::uint32_t state = 2166136261u ^ static_cast<std::uint32_t>(seed);
    for (int i = 0; i < size; ++i) {
        state = state * 1664525u + 1013904223u;
        bytes[i] = static_cast<char>(state >> 24);
    }
    return bytes;
}

QByteArray flipped(QByteArray bytes, int at)
{
    bytes[at] = static_cast<char>(bytes.at(at) ^ 0x01);
    return bytes;
}

std::vector<ContentCandidate> write_all(const QString& folder, const std::vector<QByteArray>& contents)
{
    std::vector<ContentCandidate> candidates;
    for (std::size_t i = 0; i < contents.size(); ++i) {
        const QString path = test::write_file(folder + QStringLiteral("/f%1.bin").arg(i), contents[i]);
        struct stat info {};
        ::stat(QFile::encodeName(path).constData(), &info);
        candidates.push_back({path, static_cast<std::uint64_t>(info.st_ino)});
    }
    return candidates;
}

// Small pieces, so that a file of a few KB has a head, a tail and several middle pieces.
SameContentOptions small_pieces()
{
    SameContentOptions options;
    options.chunk = 512;
    options.edge = 64;
    return options;
}

// Every piece compared through its XXH3 key and read again, every file reopened for
// each piece: the paths a set of thousands of files takes.
SameContentOptions nothing_held()
{
    SameContentOptions options = small_pieces();
    options.held_pieces = 0;
    options.open_files = 0;
    return options;
}

struct Case {
    const char* label;
    std::vector<QByteArray> contents;
    Sets expected;
};

std::vector<Case> cases()
{
    const QByteArray a = pattern(5000, 1);
    const QByteArray b = pattern(5000, 2);
    std::vector<Case> table{
        {"differ only in the first byte", {a, flipped(a, 0), a}, {{0, 2}}},
        {"differ only in the last byte", {a, a, flipped(a, 4999)}, {{0, 1}}},
        {"differ only in the middle", {flipped(a, 2500), a, a, flipped(a, 2500)}, {{0, 3}, {1, 2}}},
        {"differ at the edge of the head piece", {a, flipped(a, 63), flipped(a, 64), a}, {{0, 3}}},
        {"a pair", {b, b}, {{0, 1}}},
        {"all different", {a, b, flipped(a, 1000)}, {}},
        {"empty files", {QByteArray(), QByteArray(), QByteArray()}, {{0, 1, 2}}},
        {"one piece only", {pattern(300, 3), pattern(300, 4), pattern(300, 3)}, {{0, 2}}},
    };
    // Fifty files of one size: three contents with copies spread through the set, and
    // files that each differ from the first content at their own place.
    Case fifty{"a set of fifty", {}, {{}, {}, {}}};
    for (int i = 0; i < 50; ++i) {
        if (i % 5 == 0) {
            fifty.contents.push_back(a);
            fifty.expected[0].push_back(i);
        } else if (i % 5 == 1) {
            fifty.contents.push_back(b);
            fifty.expected[1].push_back(i);
        } else if (i % 5 == 2) {
            fifty.contents.push_back(flipped(a, 2000));
            fifty.expected[2].push_back(i);
        } else {
            fifty.contents.push_back(flipped(a, i * 97));
        }
    }
    table.push_back(fifty);
    return table;
}

TEST(SameContentSets, FindsExactlyTheFilesWithTheSameBytes)
{
    const std::pair<const char*, SameContentOptions> option_sets[] = {
        {"small pieces", small_pieces()},
        {"nothing held", nothing_held()},
        {"default pieces", SameContentOptions{}},
    };
    for (const auto& [options_label, options] : option_sets) {
        for (const Case& c : cases()) {
            SCOPED_TRACE(std::string(options_label) + ": " + c.label);
            const QString folder = test::make_temp_dir();
            const auto candidates = write_all(folder, c.contents);
            EXPECT_EQ(members_checked(same_content_sets(candidates, c.contents.front().size(), options), c.contents),
                      c.expected);
        }
    }
}

TEST(SameContentSets, ReadsLargeFilesPieceByPieceWithTheDefaults)
{
    // Larger than the default piece: head, tail and middle pieces of real size.
    const QByteArray big = pattern(2600 * 1024, 9);
    const int size = big.size();
    const QString folder = test::make_temp_dir();
    const std::vector<QByteArray> contents{big, flipped(big, size / 2), big, flipped(big, size - 1), flipped(big, 0),
                                           big};
    const auto candidates = write_all(folder, contents);
    EXPECT_EQ(members_checked(same_content_sets(candidates, size), contents), (Sets{{0, 2, 5}}));
}

TEST(SameContentSets, AFileThatChangedSinceItWasListedDropsOutAndTheOthersStillMatch)
{
    const QByteArray content = pattern(3000, 5);
    struct Change {
        const char* label;
        std::function<void(const QString& path)> apply;
    };
    const Change changes[] = {
        {"removed", [](const QString& path) { ASSERT_TRUE(QFile::remove(path)); }},
        {"replaced by a folder",
         [](const QString& path) {
             ASSERT_TRUE(QFile::remove(path));
             ASSERT_TRUE(QDir().mkpath(path));
         }},
        {"replaced by a link to nothing",
         [](const QString& path) {
             ASSERT_TRUE(QFile::remove(path));
             ASSERT_TRUE(QFile::link(path + QStringLiteral(".gone"), path));
         }},
        // Opening a pipe waits for a writer that never comes, unless the reader refuses to.
        {"replaced by a pipe",
         [](const QString& path) {
             ASSERT_TRUE(QFile::remove(path));
             ASSERT_EQ(::mkfifo(QFile::encodeName(path).constData(), 0600), 0);
         }},
        {"cut short", [&content](const QString& path) { test::write_file(path, content.left(content.size() - 1)); }},
        {"grown", [&content](const QString& path) { test::write_file(path, content + "x"); }},
    };
    for (const Change& change : changes) {
        for (const auto& [options_label, options] :
             {std::pair{"small pieces", small_pieces()}, std::pair{"nothing held", nothing_held()}}) {
            SCOPED_TRACE(std::string(change.label) + ", " + options_label);
            const QString folder = test::make_temp_dir();
            const auto three = write_all(folder, {content, content, content});
            change.apply(three[1].path);
            EXPECT_EQ(members_checked(same_content_sets(three, content.size(), options), {content, content, content}),
                      (Sets{{0, 2}}));

            const QString other = test::make_temp_dir();
            const auto pair = write_all(other, {content, content});
            change.apply(pair[0].path);
            EXPECT_TRUE(same_content_sets(pair, content.size(), options).empty());
        }
    }
}

} // namespace
} // namespace korvane
