/*
 * Counts the consecutive failures of one address and turns the count into the pause before the
 * next try. Two helpers without state put certificate flags into words and pick out the statuses
 * treated like no answer.
 */
#include "windows/retry_backoff.h"

#include <algorithm>
#include <vector>

namespace vellomar::windows {

std::chrono::milliseconds RetryBackoff::failed(std::string_view address) {
    if (address != m_address) {
        m_address = std::string(address);
        m_failures = 0;
    }
    // Past five doublings the pause is the last one anyway; the count keeps going.
    const int doublings = std::min(m_failures, 5);
    // Raised only after the doublings were read, so a first failure shifts by 0.
    ++m_failures;
    // Successive failures wait 2000, 4000, 8000 and 16000 ms; the fifth would be 32000 and is cut
    // to 30000.
    return std::min(first_pause * (1 << doublings), last_pause);
}

void RetryBackoff::succeeded() {
    m_failures = 0;
}

std::string certificate_problems_in_words(const shell::CertificateProblems& problems) {
    std::vector<std::string_view> words;
    if (problems.untrusted) {
        words.emplace_back("is not trusted");
    }
    if (problems.wrong_host) {
        words.emplace_back("is for another host");
    }
    if (problems.not_yet_valid) {
        words.emplace_back("is not valid yet");
    }
    if (problems.expired) {
        words.emplace_back("has expired");
    }
    if (problems.revoked) {
        words.emplace_back("was revoked");
    }
    if (problems.insecure) {
        words.emplace_back("uses an insecure algorithm");
    }
    // Also covers a report with no flag set, which would otherwise end the sentence after "the
    // certificate ".
    if (problems.other || words.empty()) {
        words.emplace_back("could not be checked");
    }
    std::string text = "the certificate ";
    for (std::size_t i = 0; i < words.size(); ++i) {
        if (i > 0) {
            text += i + 1 == words.size() ? " and " : ", ";
        }
        text += words[i];
    }
    return text;
}

bool is_unavailable_status(int status) {
    return status == 502 || status == 503 || status == 504;
}

}  // namespace vellomar::windows
