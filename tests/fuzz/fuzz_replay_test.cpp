#include "fuzz/reader_checks.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>

#include <ostream>

namespace korvane::fuzz {
namespace {

QStringList inputs_of(const QString& folder)
{
    QStringList paths;
    const QDir dir(folder);
    for (const QString& name : dir.entryList(QDir::Files, QDir::Name))
        paths << dir.filePath(name);
    return paths;
}

} // namespace

// Test names and failure messages name the reader rather than dump its bytes.
void PrintTo(const Reader& reader, std::ostream* out) { *out << reader.name; }

namespace {

class FuzzReplay : public ::testing::TestWithParam<Reader> {};

// Every seed and every input that once made a reader fail goes through the same entry
// function as the fuzzer, under the normal build's compiler and flags.
TEST_P(FuzzReplay, EverySeedAndRegressionInputPasses)
{
    const Reader& reader = GetParam();
    const QString root = QStringLiteral(KORVANE_FUZZ_INPUTS);
    const QStringList seeds = inputs_of(root + QStringLiteral("/seeds/") + QLatin1String(reader.name));
    // Without seeds this test would pass on nothing, and the fuzzer would start blind.
    ASSERT_FALSE(seeds.isEmpty()) << "no seeds for " << reader.name;
    const QStringList all = seeds + inputs_of(root + QStringLiteral("/regressions/") + QLatin1String(reader.name));
    for (const QString& path : all) {
        QFile file(path);
        ASSERT_TRUE(file.open(QIODevice::ReadOnly)) << path.toStdString();
        EXPECT_EQ(reader.check(file.readAll()), std::string()) << path.toStdString();
    }
}

INSTANTIATE_TEST_SUITE_P(Readers, FuzzReplay, ::testing::ValuesIn(readers()),
                         [](const ::testing::TestParamInfo<Reader>& info) { return std::string(info.param.name); });

} // namespace
} // namespace korvane::fuzz
