/*
 * Hands each frame received on the TCP connection, and each change of that connection, to the
 * owning client when one is set.
 */
#include "CNexbridConnection.h"

#include "CNexbridClient.h"

CNexbridConnection::~CNexbridConnection()
{
    StopConnection();
}

void CNexbridConnection::OnReceive(const char* data, int length)
{
    if (m_pOwner != nullptr)
        m_pOwner->OnDataReceived(data, length);
}

void CNexbridConnection::OnConnectionChanged(bool up, int socket)
{
    COrvTCPIPBase::OnConnectionChanged(up, socket);
    if (m_pOwner != nullptr)
        m_pOwner->OnConnectionChanged(up);
}
