// Hashes a list of pictures the way the duplicate finder does, on one or more threads,
// and prints "path hash" per picture ("path -" when it cannot be read) in the order of
// the list, then one "# ..." line with the wall time of the hashing alone.
//
//   korvane-phash-bench [--threads N] [--decode shrink|full] LIST_FILE
//
// LIST_FILE holds one path per line. --threads 0 (the default) uses one per core.
#include "infrastructure/images/image_probe.h"

#include <QString>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <optional>
#include <string>
#include <thread>
#include <vector>

namespace {

int usage()
{
    std::fprintf(stderr, "usage: korvane-phash-bench [--threads N] [--decode shrink|full] LIST_FILE\n");
    return 2;
}

} // namespace

int main(int argc, char** argv)
{
    unsigned threads = 0;
    korvane::PhashDecode decode = korvane::PhashDecode::SHRINK_ON_LOAD;
    const char* list_file = nullptr;
    for (int i = 1; i < argc; ++i) {
        if (std::strcmp(argv[i], "--threads") == 0 && i + 1 < argc) {
            threads = static_cast<unsigned>(std::stoul(argv[++i]));
        } else if (std::strcmp(argv[i], "--decode") == 0 && i + 1 < argc) {
            const std::string mode = argv[++i];
            if (mode == "full") {
                decode = korvane::PhashDecode::FULL_RESOLUTION;
            } else if (mode != "shrink") {
                return usage();
            }
        } else if (list_file == nullptr) {
            list_file = argv[i];
        } else {
            return usage();
        }
    }
    if (list_file == nullptr) {
        return usage();
    }
    std::vector<QString> paths;
    std::ifstream list(list_file);
    for (std::string line; std::getline(list, line);) {
        if (!line.empty()) {
            paths.push_back(QString::fromStdString(line));
        }
    }
    if (threads == 0) {
        threads = std::max(1U, std::thread::hardware_concurrency());
    }
    threads = std::min<unsigned>(threads, std::max<std::size_t>(paths.size(), 1));

    // libvips starts before the clock, as it does once per run of the program.
    if (!korvane::ensure_vips_initialised()) {
        std::fprintf(stderr, "libvips could not be started\n");
        return 1;
    }
    std::vector<std::optional<QString>> hashes(paths.size());
    std::atomic<std::size_t> next{0};
    const auto started = std::chrono::steady_clock::now();
    std::vector<std::thread> workers;
    for (unsigned t = 0; t < threads; ++t) {
        workers.emplace_back([&] {
            for (std::size_t i = next++; i < paths.size(); i = next++) {
                hashes[i] = korvane::compute_perceptual_hash(paths[i], decode);
            }
        });
    }
    for (auto& worker : workers) {
        worker.join();
    }
    const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - started).count();

    for (std::size_t i = 0; i < paths.size(); ++i) {
        std::printf("%s %s\n", paths[i].toLocal8Bit().constData(), hashes[i] ? hashes[i]->toLatin1().constData() : "-");
    }
    std::printf("# images %zu threads %u decode %s seconds %.3f\n", paths.size(), threads,
                decode == korvane::PhashDecode::FULL_RESOLUTION ? "full" : "shrink", seconds);
    return 0;
}
