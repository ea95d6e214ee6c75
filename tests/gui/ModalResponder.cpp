#include "ModalResponder.h"

#include "TestDeadline.h"

using namespace FX;

FXDEFMAP(ModalResponder)
ModalResponderMap[] = {FXMAPFUNC(SEL_TIMEOUT, 1, ModalResponder::OnTimeout)};
FXIMPLEMENT(ModalResponder, FXObject, ModalResponderMap, ARRAYNUMBER(ModalResponderMap))

namespace
{
ShownWindow Describe(FXTopWindow& window)
{
    ShownWindow shown;
    shown.title = window.getTitle().text();
    CollectLabels(&window, shown.labels);
    return shown;
}
} // namespace

ModalResponder::~ModalResponder()
{
    if (m_pApp != nullptr)
        m_pApp->removeTimeout(this, 1);
    EXPECT_TRUE(m_oAnswers.empty()) << m_oAnswers.size() << " modal window(s) never opened";
}

void ModalResponder::Expect(Answer answer, Ready ready)
{
    if (m_oAnswers.empty())
        m_oDeadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(kDeadlineMs);
    m_oAnswers.push_back({std::move(answer), std::move(ready)});
    if (!m_pApp->hasTimeout(this, 1))
        m_pApp->addTimeout(this, 1, 10);
}

long ModalResponder::OnTimeout(FXObject*, FXSelector, void*)
{
    // Polls for as long as the responder lives: a timer runs only inside an
    // event loop, so a window that never opens leaves its answer unused.
    m_pApp->addTimeout(this, 1, 10);
    auto* window = dynamic_cast<FXTopWindow*>(m_pApp->getModalWindow());
    if (window == nullptr)
    {
        m_pAnswered = nullptr;
        return 1;
    }
    if (IsAnswered(*window))
    {
        if (std::chrono::steady_clock::now() < m_oAnsweredDeadline)
            return 1;
        ADD_FAILURE() << "modal window \"" << window->getTitle().text() << "\" did not end after its answer";
        m_pAnswered = nullptr;
        m_pApp->stopModal(window, 0);
        return 1;
    }
    m_pAnswered = nullptr;
    if (m_oAnswers.empty())
    {
        m_oShown.push_back(Describe(*window));
        ADD_FAILURE() << "unexpected modal window \"" << m_oShown.back().title << "\"";
        m_pApp->stopModal(window, 0);
        return 1;
    }
    Expected& next = m_oAnswers.front();
    if (next.ready && !next.ready(*window))
    {
        if (std::chrono::steady_clock::now() < m_oDeadline)
            return 1;
        ADD_FAILURE() << "modal window \"" << window->getTitle().text() << "\" never became ready";
    }
    m_oShown.push_back(Describe(*window));
    Answer answer = std::move(next.answer);
    m_oAnswers.pop_front();
    // Set before the answer runs: an answer that sends real input runs the event loop,
    // and this poll with it.
    m_pAnswered = window;
    m_nAnsweredId = window->id();
    m_oAnsweredDeadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(kDeadlineMs);
    answer(*window);
    // The effect is waited for from the moment the input has been sent.
    const auto now = std::chrono::steady_clock::now();
    m_oAnsweredDeadline = now + std::chrono::milliseconds(kDeadlineMs);
    m_oDeadline = now + std::chrono::milliseconds(kDeadlineMs);
    return 1;
}

bool ModalResponder::IsAnswered(FXTopWindow& window) const
{
    return &window == m_pAnswered && window.id() == m_nAnsweredId;
}

ModalResponder::Answer ModalResponder::Command(FXSelector id)
{
    return [id](FXTopWindow& window) { window.handle(nullptr, FXSEL(SEL_COMMAND, id), nullptr); };
}
