// Parse-and-serialise speed of the URL parser next to libcurl's URL API, on one deterministic
// list of absolute URLs shaped like a web app's navigations.
//
//   url_bench                      Google Benchmark runs (ns per URL, allocations per URL)
//   url_bench --print-urls         writes the list, one URL a line
//   url_bench --fixed-run=ours|curl|ours-ascii|curl-ascii [rounds]
//                                  parses the list (or its ASCII-only part) `rounds` times
//                                  (default 10) and exits; for valgrind --tool=callgrind
//                                  --toggle-collect='*fixed_run_*'. Divide by URLs x rounds.
//   url_bench --long-host [bytes]  parses one URL whose host is "ä." repeated to `bytes`
//                                  (default 1 MiB) and prints the time and the ICU calls

#include <chrono>
#include <clocale>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <random>
#include <string>
#include <string_view>
#include <vector>

#include <benchmark/benchmark.h>
#include <curl/curl.h>

#include "bench/allocation_counter.h"
#include "url/host.h"
#include "url/url.h"

namespace {

using vellomar::bench::allocations;
using vellomar::bench::count_allocation;

void* counting_malloc(std::size_t size) {
    count_allocation();
    return std::malloc(size);
}

void* counting_calloc(std::size_t count, std::size_t size) {
    count_allocation();
    return std::calloc(count, size);
}

void* counting_realloc(void* p, std::size_t size) {
    count_allocation();
    return std::realloc(p, size);
}

char* counting_strdup(const char* text) {
    count_allocation();
    return strdup(text);
}

void plain_free(void* p) {
    std::free(p);
}

// A small deterministic generator: std::mt19937 gives the same sequence everywhere, and only
// its raw output is used (distributions differ between standard libraries).
class Generator {
public:
    explicit Generator(std::uint32_t seed) : m_engine(seed) {}

    std::size_t below(std::size_t n) { return m_engine() % n; }

    bool chance(unsigned percent) { return below(100) < percent; }

    template <typename T, std::size_t N>
    const T& pick(const T (&items)[N]) {
        return items[below(N)];
    }

    std::string token(std::size_t min_length, std::size_t max_length) {
        static constexpr char alphabet[] = "abcdefghijklmnopqrstuvwxyz0123456789";
        std::string text;
        const std::size_t length = min_length + below(max_length - min_length + 1);
        for (std::size_t i = 0; i < length; ++i) {
            text.push_back(alphabet[below(sizeof alphabet - 1)]);
        }
        return text;
    }

private:
    std::mt19937 m_engine;
};

std::vector<std::string> make_url_list(std::size_t count) {
    Generator gen(20260714);
    const char* const ascii_hosts[] = {
        "vellomar.app",
        "app.vellomar.app",
        "www.example.com",
        "accounts.example.com",
        "cdn.example.net",
        "api.service.example.org",
        "localhost",
        "docs.example.io",
        "static.assets.example.com",
        "mail.example.co.uk",
        "login.example.com",
        "files.example.dev",
    };
    const char* const unicode_hosts[] = {
        "b\xC3\xBC"
        "cher.example",                                                       // bücher
        "m\xC3\xBCnchen.de",                                                  // münchen
        "\xE4\xBE\x8B\xE3\x81\x88.jp",                                        // 例え.jp
        "caf\xC3\xA9.example.fr",                                             // café
        "\xD0\xBF\xD1\x80\xD0\xB8\xD0\xBC\xD0\xB5\xD1\x80.\xD1\x80\xD1\x84",  // пример.рф
    };
    const char* const sections[] = {"app",    "inbox", "settings", "api/v1", "assets",
                                    "search", "docs",  "o/oauth2", "users",  "threads"};
    const char* const leaves[] = {"index.html", "compose",  "auth",     "profile", "app.4f3a2b.js",
                                  "style.css",  "logo.svg", "callback", "list",    "view"};
    const char* const keys[] = {"q",    "page",   "state",      "redirect_to", "client_id",
                                "lang", "folder", "utm_source", "id",          "sort"};
    const char* const fragments[] = {"top", "results", "section-2", "/inbox/42", "comments"};

    std::vector<std::string> urls;
    urls.reserve(count);
    for (std::size_t i = 0; i < count; ++i) {
        std::string url;
        const std::size_t shape = gen.below(100);
        if (shape < 3) {
            // Other schemes a web app meets: mail links, data, its own deep links.
            const char* const others[] = {"mailto:someone@example.com?subject=Hello%20there",
                                          "data:text/plain;base64,SGVsbG8=",
                                          "vellomar://auth/callback?state=", "about:blank"};
            url = gen.pick(others);
            if (url.compare(0, 9, "vellomar:") == 0) {
                url += gen.token(8, 36);
            }
            urls.push_back(url);
            continue;
        }
        url = gen.chance(85) ? "https://" : "http://";
        if (gen.chance(2)) {
            url = "HTTPS://";
        }
        if (gen.chance(4)) {
            url += gen.token(3, 8) + ":" + gen.token(6, 12) + "@";
        }
        if (gen.chance(4)) {
            url += gen.pick(unicode_hosts);
        } else if (gen.chance(3)) {
            url +=
                "192.168." + std::to_string(gen.below(256)) + "." + std::to_string(gen.below(256));
        } else if (gen.chance(1)) {
            url += "[2001:db8::" + std::to_string(gen.below(100)) + "]";
        } else {
            std::string host = gen.pick(ascii_hosts);
            if (gen.chance(3)) {
                host[0] = static_cast<char>(host[0] - 'a' + 'A');
            }
            url += host;
        }
        if (gen.chance(8)) {
            const char* const ports[] = {":8080", ":3000", ":8443", ":443", ":80"};
            url += gen.pick(ports);
        }
        const std::size_t depth = gen.below(5);
        for (std::size_t d = 0; d < depth; ++d) {
            url += "/";
            url += d == 0 ? gen.pick(sections) : gen.token(2, 10);
        }
        if (gen.chance(3)) {
            url += "/./x/..";
        }
        if (depth == 0 || gen.chance(60)) {
            url += "/";
            url += gen.pick(leaves);
        }
        if (gen.chance(45)) {
            const std::size_t pairs = 1 + gen.below(4);
            for (std::size_t p = 0; p < pairs; ++p) {
                url += p == 0 ? "?" : "&";
                url += gen.pick(keys);
                url += "=";
                url += gen.chance(10) ? "https%3A%2F%2Fexample.com%2Fnext" : gen.token(1, 16);
            }
            if (gen.chance(5)) {
                url += "&text=hello world";
            }
        }
        if (gen.chance(12)) {
            url += "#";
            url += gen.pick(fragments);
        }
        urls.push_back(url);
    }
    return urls;
}

const std::vector<std::string>& url_list() {
    static const std::vector<std::string> list = make_url_list(4096);
    return list;
}

std::vector<std::string> ascii_subset() {
    std::vector<std::string> subset;
    for (const std::string& url : url_list()) {
        bool ascii = true;
        for (char c : url) {
            ascii = ascii && static_cast<unsigned char>(c) < 0x80;
        }
        if (ascii) {
            subset.push_back(url);
        }
    }
    return subset;
}

// Parses every URL and touches its serialization; returns how many failed.
std::size_t parse_all_ours(const std::vector<std::string>& urls) {
    std::size_t failures = 0;
    for (const std::string& text : urls) {
        const auto url = vellomar::url::parse(text);
        if (url) {
            benchmark::DoNotOptimize(url->href().data());
        } else {
            ++failures;
        }
    }
    return failures;
}

// The same with libcurl: set the URL on a handle, then get the normalised URL back, with the
// flags that make it accept what our parser accepts in this list (any scheme, URLs without an
// authority, spaces, encoded on the way in) and IDN hosts returned as punycode, as ours are.
constexpr unsigned int curl_set_flags =
    CURLU_NON_SUPPORT_SCHEME | CURLU_NO_AUTHORITY | CURLU_ALLOW_SPACE | CURLU_URLENCODE;

std::size_t parse_all_curl(CURLU* handle, const std::vector<std::string>& urls) {
    std::size_t failures = 0;
    for (const std::string& text : urls) {
        if (curl_url_set(handle, CURLUPART_URL, text.c_str(), curl_set_flags) != CURLUE_OK) {
            ++failures;
            continue;
        }
        char* out = nullptr;
        if (curl_url_get(handle, CURLUPART_URL, &out, CURLU_PUNYCODE) == CURLUE_OK) {
            benchmark::DoNotOptimize(out);
            curl_free(out);
        } else {
            ++failures;
        }
    }
    return failures;
}

void add_counters(benchmark::State& state, std::size_t url_count, std::size_t allocations,
                  std::size_t failures) {
    const auto parsed = static_cast<double>(url_count) * static_cast<double>(state.iterations());
    state.SetItemsProcessed(static_cast<std::int64_t>(parsed));
    state.counters["ns_per_url"] = benchmark::Counter(
        static_cast<double>(url_count),
        benchmark::Counter::kIsIterationInvariantRate | benchmark::Counter::kInvert);
    state.counters["allocs_per_url"] = static_cast<double>(allocations) / parsed;
    state.counters["failed"] =
        static_cast<double>(failures) / static_cast<double>(state.iterations());
}

void run_ours(benchmark::State& state, const std::vector<std::string>& urls) {
    std::size_t failures = 0;
    const std::size_t before = allocations();
    for (auto _ : state) {
        failures += parse_all_ours(urls);
    }
    add_counters(state, urls.size(), allocations() - before, failures);
}

void run_curl(benchmark::State& state, const std::vector<std::string>& urls, bool reuse) {
    std::size_t failures = 0;
    CURLU* shared = reuse ? curl_url() : nullptr;
    const std::size_t before = allocations();
    for (auto _ : state) {
        if (reuse) {
            failures += parse_all_curl(shared, urls);
        } else {
            for (const std::string& text : urls) {
                CURLU* handle = curl_url();
                failures += parse_all_curl(handle, {text});
                curl_url_cleanup(handle);
            }
        }
    }
    const std::size_t allocated = allocations() - before;
    if (shared != nullptr) {
        curl_url_cleanup(shared);
    }
    add_counters(state, urls.size(), allocated, failures);
}

void BM_Ours(benchmark::State& state) {
    run_ours(state, url_list());
}

void BM_OursAsciiOnly(benchmark::State& state) {
    static const std::vector<std::string> ascii = ascii_subset();
    run_ours(state, ascii);
}

void BM_CurlReusedHandle(benchmark::State& state) {
    run_curl(state, url_list(), true);
}

void BM_CurlReusedHandleAsciiOnly(benchmark::State& state) {
    static const std::vector<std::string> ascii = ascii_subset();
    run_curl(state, ascii, true);
}

void BM_CurlHandlePerUrl(benchmark::State& state) {
    run_curl(state, url_list(), false);
}

BENCHMARK(BM_Ours);
BENCHMARK(BM_OursAsciiOnly);
BENCHMARK(BM_CurlReusedHandle);
BENCHMARK(BM_CurlReusedHandleAsciiOnly);
BENCHMARK(BM_CurlHandlePerUrl);

// Entry points for callgrind's --toggle-collect; noinline so they show up by name.
[[gnu::noinline]] std::size_t fixed_run_ours(const std::vector<std::string>& urls, int rounds) {
    std::size_t failures = 0;
    for (int r = 0; r < rounds; ++r) {
        failures += parse_all_ours(urls);
    }
    return failures;
}

[[gnu::noinline]] std::size_t fixed_run_curl(const std::vector<std::string>& urls, int rounds) {
    std::size_t failures = 0;
    CURLU* handle = curl_url();
    for (int r = 0; r < rounds; ++r) {
        failures += parse_all_curl(handle, urls);
    }
    curl_url_cleanup(handle);
    return failures;
}

// Parses one URL with a host of many non-ASCII labels and reports what it took.
int run_long_host(std::size_t bytes) {
    std::string input = "https://";
    while (input.size() < bytes + 8) {
        input += "\xC3\xA4.";
    }
    input += "example/";
    vellomar::url::detail::idna_work() = {};
    const auto start = std::chrono::steady_clock::now();
    const auto url = vellomar::url::parse(input);
    const std::chrono::duration<double> seconds = std::chrono::steady_clock::now() - start;
    const vellomar::url::detail::IdnaWork work = vellomar::url::detail::idna_work();
    std::printf("%zu-byte URL: %s in %.3f s; %zu ICU calls, %zu bytes to ICU, at most %zu in one\n",
                input.size(), url ? "parsed" : url.error().message.c_str(), seconds.count(),
                work.calls, work.bytes, work.longest);
    return url ? 0 : 1;
}

}  // namespace

int main(int argc, char** argv) {
    // libcurl converts IDN hosts through the locale's character set.
    std::setlocale(LC_ALL, "C.UTF-8");
    curl_global_init_mem(CURL_GLOBAL_DEFAULT, counting_malloc, plain_free, counting_realloc,
                         counting_strdup, counting_calloc);
    const std::vector<std::string>& urls = url_list();

    if (argc >= 2 && std::string_view(argv[1]) == "--print-urls") {
        for (const std::string& url : urls) {
            std::printf("%s\n", url.c_str());
        }
        return 0;
    }
    if (argc >= 2 && std::string_view(argv[1]) == "--long-host") {
        return run_long_host(argc >= 3 ? std::strtoul(argv[2], nullptr, 10) : std::size_t{1} << 20);
    }
    if (argc >= 2 && std::string_view(argv[1]).substr(0, 12) == "--fixed-run=") {
        // "ours", "curl", "ours-ascii" or "curl-ascii".
        const std::string_view which = std::string_view(argv[1]).substr(12);
        const int rounds = argc >= 3 ? std::atoi(argv[2]) : 10;
        const std::vector<std::string> ascii = ascii_subset();
        const std::vector<std::string>& list = which.size() > 6 ? ascii : urls;
        // Warm both parsers (ICU data, curl's tables) outside the measured function.
        parse_all_ours(list);
        CURLU* warm = curl_url();
        parse_all_curl(warm, list);
        curl_url_cleanup(warm);
        const std::size_t failures = which.substr(0, 4) == "curl" ? fixed_run_curl(list, rounds)
                                                                  : fixed_run_ours(list, rounds);
        std::printf("%s: %zu URLs x %d rounds, %zu failures\n", std::string(which).c_str(),
                    list.size(), rounds, failures);
        return 0;
    }

    std::size_t ours_failed = 0;
    for (const std::string& url : urls) {
        ours_failed += vellomar::url::parse(url) ? 0 : 1;
    }
    std::printf("URL list: %zu URLs, %zu non-ASCII, %zu rejected by our parser\n", urls.size(),
                urls.size() - ascii_subset().size(), ours_failed);

    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv)) {
        return 1;
    }
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    curl_global_cleanup();
    return 0;
}
