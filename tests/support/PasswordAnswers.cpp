/*
 * Replaces the database-password function for the object's lifetime, and the destructor restores
 * the previous one. Each question is recorded, passed to the hook, optionally delayed, and then
 * answered from the front of the queue.
 */
#include "PasswordAnswers.h"

#include <QEventLoop>
#include <QTimer>

PasswordAnswers::PasswordAnswers(int thinkingMs, Hook onQuestion)
    : m_thinkingMs(thinkingMs)
    , m_onQuestion(std::move(onQuestion))
{
    m_previous = net::SetDatabasePasswordFunction(
        [this](const net::DatabasePasswordRequest& request) { return answer(request); });
}

PasswordAnswers::~PasswordAnswers()
{
    net::SetDatabasePasswordFunction(std::move(m_previous));
}

void PasswordAnswers::Expect(std::vector<std::optional<QByteArray>> answers)
{
    m_answers.assign(answers.begin(), answers.end());
}

std::optional<QByteArray> PasswordAnswers::answer(const net::DatabasePasswordRequest& request)
{
    m_questions.push_back(request);
    if (m_onQuestion)
        m_onQuestion(request);
    if (m_thinkingMs > 0) {
        // A nested event loop, so timers and queued events keep running while the answer is
        // delayed.
        QEventLoop thinking;
        QTimer::singleShot(m_thinkingMs, &thinking, &QEventLoop::quit);
        thinking.exec();
    }
    // An empty queue gives std::nullopt, the same as a queued nullopt.
    std::optional<QByteArray> given;
    if (!m_answers.empty()) {
        given = m_answers.front();
        m_answers.pop_front();
    }
    return given;
}
