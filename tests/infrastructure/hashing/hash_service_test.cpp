/*
 * Hashes files of several lengths through compute_file_hash and compares the hex digest with
 * QCryptographicHash over the same bytes, then with one written-out digest, and expects
 * std::runtime_error for paths that cannot be read as a file.
 */
#include "fixtures/test_environment.h"
#include "infrastructure/hashing/hash_service.h"

#include <gtest/gtest.h>

#include <QCryptographicHash>

namespace korvane {
namespace {

TEST(ContentHash, MatchesAnIndependentSha256AcrossChunkBoundaries)
{
    const QString folder = test::make_temp_dir();
    struct Case {
        const char* label;
        QByteArray content;
        qint64 chunk;
    };
    QByteArray big;
    // The bytes repeat every 251 places, a prime, so successive power-of-two chunks start at
    // different points of the pattern and a repeated or swapped chunk changes the digest.
    for (int i = 0; i < 200000; ++i)
        big.append(static_cast<char>(i * 7 % 251));
    const Case cases[] = {
        {"empty", QByteArray(), HASH_CHUNK_SIZE},
        {"known vector", QByteArray("abc"), HASH_CHUNK_SIZE},
        {"exactly one chunk", big.left(65536), HASH_CHUNK_SIZE},
        {"several chunks and a tail", big, HASH_CHUNK_SIZE},
        {"tiny chunks", big.left(1000), 7},
    };
    for (const Case& c : cases) {
        const QString path = test::write_file(folder + QStringLiteral("/f.bin"), c.content);
        EXPECT_EQ(compute_file_hash(path, c.chunk),
                  QString::fromLatin1(QCryptographicHash::hash(c.content, QCryptographicHash::Sha256).toHex()))
            << c.label;
    }
    // The published SHA-256 vector for "abc" ties the result to the standard, not only to Qt's
    // answer.
    EXPECT_EQ(compute_file_hash(test::write_file(folder + QStringLiteral("/abc"), "abc")),
              QStringLiteral("ba7816bf8f01cfea414140de5dae2223b00361a396177a9cb410ff61f20015ad"));
}

TEST(ContentHash, UnreadableFilesThrow)
{
    EXPECT_THROW(compute_file_hash(test::make_temp_dir() + QStringLiteral("/missing")), std::runtime_error);
    EXPECT_THROW(compute_file_hash(test::make_temp_dir()), std::runtime_error) << "a folder is not a file";
}

} // namespace
} // namespace korvane
