#include "reply_matcher.h"

#include <algorithm>

namespace travik::slcan {

uint64_t ReplyMatcher::expect(Awaiting what, TimePoint sentAt)
{
    m_pending.push_back({++m_lastTicket, what, sentAt});
    return m_lastTicket;
}

bool ReplyMatcher::canTake(const Pending& pending, LineKind reply) const
{
    switch (reply) {
    case LineKind::TransmitOk:
        return pending.what == Awaiting::Transmit;
    case LineKind::Status:
        return pending.what == Awaiting::Status;
    case LineKind::Ok:
        return pending.what == Awaiting::Command ||
               (pending.what == Awaiting::Transmit && !m_framesAckedWithLetter);
    case LineKind::Error:
        return pending.what != Awaiting::Status || !m_statusAnsweredWithFlags;
    default:
        return false;
    }
}

std::vector<ReplyMatcher::Outcome> ReplyMatcher::take(LineKind reply)
{
    std::vector<Outcome> settled;
    const auto it = std::find_if(m_pending.begin(), m_pending.end(),
                                 [this, reply](const Pending& p) { return canTake(p, reply); });
    if (it == m_pending.end())
        return settled;
    settled.reserve(std::size_t(it - m_pending.begin()) + 1);
    for (auto lost = m_pending.begin(); lost != it; ++lost)
        settled.push_back({*lost, std::nullopt});
    settled.push_back({*it, reply});
    if (reply == LineKind::TransmitOk)
        m_framesAckedWithLetter = true;
    if (reply == LineKind::Status)
        m_statusAnsweredWithFlags = true;
    m_pending.erase(m_pending.begin(), it + 1);
    return settled;
}

std::vector<ReplyMatcher::Outcome> ReplyMatcher::expire(TimePoint now, std::chrono::steady_clock::duration lifetime,
                                                        uint64_t keepFrom)
{
    std::vector<Outcome> settled;
    while (!m_pending.empty() && now - m_pending.front().sentAt > lifetime &&
           m_pending.front().ticket < keepFrom) {
        settled.push_back({m_pending.front(), std::nullopt});
        m_pending.pop_front();
    }
    return settled;
}

void ReplyMatcher::forget(uint64_t first, uint64_t last)
{
    m_pending.erase(std::remove_if(m_pending.begin(), m_pending.end(),
                                   [first, last](const Pending& p) { return p.ticket >= first && p.ticket <= last; }),
                    m_pending.end());
}

bool ReplyMatcher::isAwaiting(Awaiting what) const
{
    return std::any_of(m_pending.begin(), m_pending.end(), [what](const Pending& p) { return p.what == what; });
}

void ReplyMatcher::clear()
{
    m_pending.clear();
    m_framesAckedWithLetter = false;
    m_statusAnsweredWithFlags = false;
}

} // namespace travik::slcan
