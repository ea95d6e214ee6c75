/*
 * Reports each state change to the base class, then to the pool under this id; pool shutdown
 * abandons any attempt and drops the connection without waiting.
 */
#include "COrvTCPIPContainerConnection.h"

#include "COrvTCPIPContainer.h"

void COrvTCPIPContainerConnection::OnReceive(const char*, int) {}

void COrvTCPIPContainerConnection::OnConnectionChanged(bool up, int socket)
{
    COrvTCPIPBase::OnConnectionChanged(up, socket);
    m_roOwner.SetState(m_iId, up);
}

void COrvTCPIPContainerConnection::BeginClosing()
{
    AbandonAttempt();
    DropConnection();
}

bool COrvTCPIPContainerConnection::IsPoolClosing() const
{
    return m_roOwner.IsClosing();
}
