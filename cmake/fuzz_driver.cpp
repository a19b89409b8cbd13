// A small mutation fuzzer: starts from the seed files given on the command line,
// mutates them (bit flips, byte changes, truncation, insertion, splicing) and feeds
// each input to LLVMFuzzerTestOneInput until the time runs out. Built with the
// sanitizers, a crash or a report stops the run; the input is saved first.
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <iostream>
#include <iterator>
#include <random>
#include <string>
#include <vector>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size);

namespace {

using Bytes = std::vector<std::uint8_t>;

Bytes read_file(const char* path) {
    std::ifstream in(path, std::ios::binary);
    return Bytes(std::istreambuf_iterator<char>(in), {});
}

const char* g_crash_path = "fuzz-crash.bin";
Bytes g_current;

void save_current() {
    if (FILE* f = std::fopen(g_crash_path, "wb")) {
        std::fwrite(g_current.data(), 1, g_current.size(), f);
        std::fclose(f);
    }
}

extern "C" void __sanitizer_set_death_callback(void (*)(void));

Bytes mutate(const Bytes& seed, const std::vector<Bytes>& corpus, std::mt19937_64& rng) {
    Bytes out = seed;
    const int steps = 1 + static_cast<int>(rng() % 8);
    for (int s = 0; s < steps; ++s) {
        const std::size_t n = out.size();
        switch (rng() % 7) {
            case 0:
                if (n)
                    out[rng() % n] ^= static_cast<std::uint8_t>(1u << (rng() % 8));
                break;
            case 1:
                if (n)
                    out[rng() % n] = static_cast<std::uint8_t>(rng());
                break;
            case 2:
                if (n)
                    out.resize(rng() % n);
                break;
            case 3: {
                const std::size_t at = n ? rng() % (n + 1) : 0;
                out.insert(out.begin() + static_cast<long>(at), 1 + rng() % 16,
                           static_cast<std::uint8_t>(rng()));
                break;
            }
            case 4: {  // interesting values in place
                static const std::uint8_t values[] = {0x00, 0xFF, 0x7F, 0x80, 0x01, 0xFE};
                if (n)
                    out[rng() % n] = values[rng() % sizeof values];
                break;
            }
            case 5: {  // splice a piece of another seed
                const Bytes& other = corpus[rng() % corpus.size()];
                if (!other.empty() && n) {
                    const std::size_t from = rng() % other.size();
                    const std::size_t len =
                        1 + rng() % std::min<std::size_t>(64, other.size() - from);
                    const std::size_t at = rng() % n;
                    for (std::size_t k = 0; k < len && at + k < out.size(); ++k)
                        out[at + k] = other[from + k];
                }
                break;
            }
            default:
                if (n >= 4) {  // overwrite a 32-bit field with a large number
                    const std::size_t at = rng() % (n - 3);
                    const std::uint32_t v = static_cast<std::uint32_t>(rng());
                    std::memcpy(&out[at], &v, 4);
                }
                break;
        }
    }
    return out;
}

}  // namespace

int main(int argc, char** argv) {
    double seconds = 60;
    std::vector<Bytes> corpus;
    for (int i = 1; i < argc; ++i) {
        if (std::strcmp(argv[i], "--seconds") == 0 && i + 1 < argc) {
            seconds = std::atof(argv[++i]);
        } else if (std::strcmp(argv[i], "--crash") == 0 && i + 1 < argc) {
            g_crash_path = argv[++i];
        } else {
            corpus.push_back(read_file(argv[i]));
        }
    }
    if (corpus.empty())
        corpus.push_back({});
    __sanitizer_set_death_callback(save_current);
    std::mt19937_64 rng(12345);
    const auto end = std::chrono::steady_clock::now() + std::chrono::duration<double>(seconds);
    std::uint64_t runs = 0;
    for (const Bytes& seed : corpus) {
        g_current = seed;
        LLVMFuzzerTestOneInput(seed.data(), seed.size());
        ++runs;
    }
    while (std::chrono::steady_clock::now() < end) {
        g_current = mutate(corpus[rng() % corpus.size()], corpus, rng);
        LLVMFuzzerTestOneInput(g_current.data(), g_current.size());
        ++runs;
    }
    std::cout << "fuzz: " << runs << " inputs, no crash\n";
    return 0;
}
