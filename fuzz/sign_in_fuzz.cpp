// Completing a sign-in from a link of the application's scheme while a sign-in is pending: no
// link but one carrying exactly the pending state clears it, and the one that does sends the
// main window to the verify page with exactly the link's token hash.
//
// Input: the link's text.

#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "fuzz/fuzz_check.h"
#include "service/service.h"
#include "shell/fake/fake_shell.h"
#include "signin/deep_link.h"
#include "signin/pending_sign_in.h"
#include "url/url.h"
#include "windows/window_factory.h"

namespace {

using vellomar::fuzz::check;
namespace shell = vellomar::shell;
namespace windows = vellomar::windows;

// The pending state; the seeds carry it (fuzz/seeds.py).
constexpr std::string_view pending_state = "fuzz-state-7Qm2";
constexpr std::string_view verify_prefix = "main: navigate https://vellomar.app/desktop/verify?";

// The first pair named `key`, decoded, read here without the code under test.
std::optional<std::string> first_value(const vellomar::url::Url& url, std::string_view key) {
    if (!url.query()) {
        return std::nullopt;
    }
    for (auto& pair : vellomar::url::form_urlencoded_parse(*url.query())) {
        if (pair.name == key) {
            return pair.value;
        }
    }
    return std::nullopt;
}

struct Fixture {
    vellomar::service::Service service{"https://vellomar.app"};
    std::shared_ptr<shell::fake::FakeApplication> app = shell::fake::make_fake_app();

    Fixture() {
        const windows::WindowFactory factory(service, [](const shell::AppHandle&) {});
        check(factory.build_window(app, windows::main_label, windows::main_start_path).has_value(),
              "the main window builds");
    }
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    static Fixture fixture;
    const std::string_view text(reinterpret_cast<const char*>(data), size);
    const auto link = vellomar::url::parse(text);
    if (!link) {
        return 0;
    }
    vellomar::signin::PendingSignIn pending;
    pending.replace(std::string(pending_state));
    fixture.app->clear_log();

    vellomar::signin::complete_sign_in(fixture.app, *link, fixture.service, pending);
    fixture.app->run_tasks();
    const bool cleared = !pending.take_if_equal(pending_state);

    const auto state = first_value(*link, "state");
    const auto token_hash = first_value(*link, "token_hash");
    const bool exact = link->scheme() == "vellomar" && link->has_host() &&
                       link->hostname() == "auth" && token_hash && state == pending_state;
    check(cleared == exact, "only a sign-in link with exactly the pending state clears it",
          link->href());

    std::optional<std::string> verify;
    for (const std::string& line : fixture.app->log()) {
        if (line.starts_with(verify_prefix)) {
            check(!verify, "one verify navigation at most", link->href());
            verify = line.substr(std::string_view("main: navigate ").size());
        }
    }
    check(verify.has_value() == cleared, "the verify page loads when, and only when, it clears",
          link->href());
    if (verify) {
        const auto page = vellomar::url::parse(*verify);
        check(page.has_value(), "the verify address parses", *verify);
        const auto pairs = vellomar::url::form_urlencoded_parse(page->query().value_or(""));
        check(pairs.size() == 1 && pairs[0].name == "token_hash" && pairs[0].value == *token_hash,
              "the verify page gets exactly the link's token hash",
              link->href() + " -> " + *verify);
    }
    return 0;
}
