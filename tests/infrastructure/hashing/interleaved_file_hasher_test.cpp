/*
 * Runs InterleavedFileHasher over groups of files and compares each digest with the one Qt
 * computes from the same bytes in memory. hash_all drives the hasher: files go in under their
 * index as key while there is room, step moves the work on, and finished results are gathered in a
 * map until nothing is waiting or in progress. The parameterised fixture repeats every test for
 * both engines, so they are held to the same answers.
 */
#include "fixtures/test_environment.h"
#include "infrastructure/hashing/interleaved_file_hasher.h"

#include <gtest/gtest.h>

#include <QCryptographicHash>

#include <map>

namespace korvane {
namespace {

using Engine = InterleavedFileHasher::Engine;

// Each seed shifts the same 251-byte cycle by 17 places, so files of equal length still differ:
// seeds 13 and 14, the two 200000-byte files, start with the bytes 221 and 238.
QByteArray pattern(int size, int seed)
{
    QByteArray bytes(size, Qt::Uninitialized);
    for (int i = 0; i < size; ++i)
        bytes[i] = static_cast<char>((i * 131 + seed * 17) % 251);
    return bytes;
}

QString sha256(const QByteArray& content)
{
    return QString::fromLatin1(QCryptographicHash::hash(content, QCryptographicHash::Sha256).toHex());
}

// Feeds the files in order, topping the hasher up whenever it has room, as the duplicate
// finder does; returns what came back per key.
std::map<std::size_t, std::optional<QString>> hash_all(InterleavedFileHasher& hasher, const QStringList& paths)
{
    std::map<std::size_t, std::optional<QString>> results;
    int next = 0;
    // Files may still be in progress after the last path was added, so the loop goes on until the
    // hasher is empty too.
    while (next < paths.size() || !hasher.empty()) {
        while (next < paths.size() && hasher.has_room()) {
            hasher.add(static_cast<std::size_t>(next), paths[next]);
            ++next;
        }
        // A step may finish files in any order; the key leads each result back to its path.
        for (const InterleavedFileHasher::Result& result : hasher.step())
            EXPECT_TRUE(results.emplace(result.key, result.hash).second) << "key " << result.key << " came back twice";
    }
    return results;
}

class InterleavedHashing : public ::testing::TestWithParam<Engine> {
protected:
    void SetUp() override
    {
        // A skip in SetUp keeps the test body from running, so the lane engine is not started
        // here.
        if (GetParam() == Engine::FASTEST && !Sha256Lanes::available())
            GTEST_SKIP() << "this CPU has no SHA instructions; the OpenSSL case covers it";
    }
};

TEST_P(InterleavedHashing, FilesHashedSideBySideGetTheirOwnDigests)
{
    // Lengths around the block (64), padding (55/56) and chunk edges, in lanes that end
    // at different steps; equal lengths with different content share every step.
    const int sizes[] = {
        0,     1,     55, 56, 63, 64, 65, 119, 120, 4095, 65535, 65536, 65537, 200000, 200000, 131072, 3 * 65536 + 17,
        70000, 64 * 3};
    struct Chunking {
        const char* label;
        qint64 chunk;
    };
    // 100 is not a multiple of the 64-byte SHA-256 block, so blocks straddle the chunk edges.
    const Chunking chunkings[] = {{"default chunks", HASH_CHUNK_SIZE}, {"chunks of 100 bytes", 100}};
    const QString folder = test::make_temp_dir();
    QStringList paths;
    QStringList expected;
    for (int i = 0; i < static_cast<int>(std::size(sizes)); ++i) {
        const QByteArray content = pattern(sizes[i], i);
        paths.append(test::write_file(folder + QStringLiteral("/file %1.bin").arg(i), content));
        expected.append(sha256(content));
    }

    for (const Chunking& chunking : chunkings) {
        InterleavedFileHasher hasher(GetParam(), chunking.chunk);
        const auto results = hash_all(hasher, paths);
        ASSERT_EQ(results.size(), static_cast<std::size_t>(paths.size())) << chunking.label;
        for (int i = 0; i < paths.size(); ++i) {
            const auto& hash = results.at(static_cast<std::size_t>(i));
            // An ASSERT, because dereferencing an empty optional below would be undefined.
            ASSERT_TRUE(hash.has_value()) << chunking.label << ", size " << sizes[i];
            EXPECT_EQ(*hash, expected[i]) << chunking.label << ", size " << sizes[i];
        }
    }
}

TEST_P(InterleavedHashing, AFileThatCannotBeReadComesBackWithoutAHashAndSparesTheOthers)
{
    const QString folder = test::make_temp_dir();
    const QByteArray content = pattern(150000, 3);
    // The two bad paths stand between good ones, so a failure that disturbed its neighbours would
    // show in key 0 or key 3.
    const QStringList paths = {test::write_file(folder + QStringLiteral("/a.bin"), content),
                               folder + QStringLiteral("/missing.bin"), folder,
                               test::write_file(folder + QStringLiteral("/b.bin"), content)};
    InterleavedFileHasher hasher(GetParam());
    const auto results = hash_all(hasher, paths);
    ASSERT_EQ(results.size(), 4u);
    EXPECT_EQ(results.at(0), sha256(content));
    EXPECT_FALSE(results.at(1).has_value()) << "missing file";
    EXPECT_FALSE(results.at(2).has_value()) << "a folder is not a file";
    EXPECT_EQ(results.at(3), sha256(content));
}

INSTANTIATE_TEST_SUITE_P(Engines, InterleavedHashing, ::testing::Values(Engine::FASTEST, Engine::OPENSSL),
                         [](const ::testing::TestParamInfo<Engine>& info) {
                             // Becomes the suffix of the test names, which must differ between the
                             // engines.
                             return info.param == Engine::FASTEST ? "Lanes" : "OpenSsl";
                         });

} // namespace
} // namespace korvane
