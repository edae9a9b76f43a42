#pragma once

#include <deque>
#include <functional>
#include <optional>
#include <vector>

#include <QByteArray>

#include "net/DatabaseLogin.h"

// The person in front of the certificate database's password question, for tests. Installed for
// its lifetime (the question installed before comes back after it): it answers from a queue
// (nothing, or an empty queue, is Cancel), remembers every question, and may take its time, with
// the event loop turning meanwhile, as the program's dialog would.
class PasswordAnswers
{
public:
    using Hook = std::function<void(const net::DatabasePasswordRequest&)>;

    explicit PasswordAnswers(int thinkingMs = 0, Hook onQuestion = {});
    ~PasswordAnswers();
    PasswordAnswers(const PasswordAnswers&) = delete;
    PasswordAnswers& operator=(const PasswordAnswers&) = delete;

    // The answers to give from now on, in order, in place of those not given yet.
    void Expect(std::vector<std::optional<QByteArray>> answers);
    void ForgetQuestions() { m_questions.clear(); }

    const std::vector<net::DatabasePasswordRequest>& Questions() const { return m_questions; }

private:
    std::optional<QByteArray> answer(const net::DatabasePasswordRequest& request);

    int m_thinkingMs;
    Hook m_onQuestion;
    std::deque<std::optional<QByteArray>> m_answers;
    std::vector<net::DatabasePasswordRequest> m_questions;
    net::DatabasePasswordFunction m_previous;
};
