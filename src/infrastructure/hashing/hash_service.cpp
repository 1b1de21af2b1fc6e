/*
 * Computes SHA-256 digests as lower-case hex, either of a whole file read in sequence or of its
 * size and two ends. The full hash throws when it fails, while the ends digest returns an empty
 * string, so its callers must test for that.
 */
#include "infrastructure/hashing/hash_service.h"

#include "infrastructure/platform/read_only_file.h"

#include <QFile>

#include <openssl/evp.h>

#include <algorithm>
#include <cstdint>
#include <memory>
#include <stdexcept>
#include <vector>

namespace korvane {
namespace {

struct DigestContextDeleter {
    void operator()(EVP_MD_CTX* context) const { EVP_MD_CTX_free(context); }
};

std::runtime_error read_error(const QString& path, const QString& reason)
{
    return std::runtime_error(QStringLiteral("Cannot read %1: %2").arg(path, reason).toStdString());
}

} // namespace

QString compute_file_hash(const QString& path, qint64 chunk_size)
{
    QFile file(path);
    // Unbuffered: the chunks go straight from the kernel into the digest.
    if (!file.open(QIODevice::ReadOnly | QIODevice::Unbuffered))
        throw read_error(path, file.errorString());

    const std::unique_ptr<EVP_MD_CTX, DigestContextDeleter> context(EVP_MD_CTX_new());
    if (!context || EVP_DigestInit_ex(context.get(), EVP_sha256(), nullptr) != 1)
        throw std::runtime_error("SHA-256 is not available");

    std::vector<char> buffer(static_cast<std::size_t>(chunk_size));
    while (true) {
        // A read may return fewer bytes than asked for, so only the counted bytes are hashed; zero
        // means the end and a negative count an error.
        const qint64 count = file.read(buffer.data(), chunk_size);
        if (count < 0)
            throw read_error(path, file.errorString());
        if (count == 0)
            break;
        EVP_DigestUpdate(context.get(), buffer.data(), static_cast<std::size_t>(count));
    }

    unsigned char digest[EVP_MAX_MD_SIZE];
    unsigned int length = 0;
    EVP_DigestFinal_ex(context.get(), digest, &length);
    return QString::fromLatin1(QByteArray(reinterpret_cast<const char*>(digest), static_cast<int>(length)).toHex());
}

QString compute_ends_digest(const QString& path)
{
    const platform::ReadOnlyFile file(path);
    const std::int64_t size = file.is_open() ? file.size() : -1;
    if (size < 0)
        return QString();
    const std::int64_t head = std::min<std::int64_t>(size, HASH_CHUNK_SIZE);
    // The tail never starts before the head ends, so no byte is read twice. With 100000 bytes the
    // head is 65536 and the tail the other 34464; with 200000 the tail starts at 134464 and the
    // middle is left out.
    const std::int64_t tail_at = std::max<std::int64_t>(head, size - HASH_CHUNK_SIZE);
    std::vector<char> bytes(static_cast<std::size_t>(head + (size - tail_at)));
    // A short read counts as failure, so a file that shrank after its size was taken gives no
    // digest instead of one over unfilled bytes.
    if (file.read_at(0, bytes.data(), head) != head
        || file.read_at(tail_at, bytes.data() + head, size - tail_at) != size - tail_at)
        return QString();
    // The size goes in front as plain decimal, as in "200000:" and then the hex, so files of
    // different sizes differ even when their ends match.
    QByteArray text = QByteArray::number(static_cast<qlonglong>(size)) + ':';
    unsigned char digest[EVP_MAX_MD_SIZE];
    unsigned int length = 0;
    if (EVP_Digest(bytes.data(), bytes.size(), digest, &length, EVP_sha256(), nullptr) != 1)
        return QString();
    text += QByteArray(reinterpret_cast<const char*>(digest), static_cast<int>(length)).toHex();
    return QString::fromLatin1(text);
}

} // namespace korvane
