#pragma once

#include <chrono>
#include <string>
#include <string_view>

#include "shell/shell.h"

// How long a window waits before it tries an address again by itself. The pause belongs to
// the window and the address it is trying to reach, not to the loader document that shows
// the card: each document the loader is replaced with keeps counting. A page of the service
// that loads completely starts the count afresh.

namespace vellomar::windows {

class RetryBackoff {
public:
    static constexpr std::chrono::milliseconds first_pause{2000};
    static constexpr std::chrono::milliseconds last_pause{30000};

    // One more failure of `address` (its full text): the pause before the next automatic
    // try. The first failure of an address waits the first pause, each further one twice as
    // long, up to the last pause; a failure of another address starts again.
    std::chrono::milliseconds failed(std::string_view address);

    // A page loaded completely: the next failure waits the first pause.
    void succeeded();

    int failures() const { return m_failures; }

private:
    std::string m_address;
    int m_failures = 0;
};

// The reason of a refused certificate in words for the diagnostics line, for example "the
// certificate is not trusted and has expired".
std::string certificate_problems_in_words(const shell::CertificateProblems& problems);

// A top-level answer with this status means the service's front end is up but the
// application behind it is not: the window retries as if the service did not answer.
bool is_unavailable_status(int status);

}  // namespace vellomar::windows
