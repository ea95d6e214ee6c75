#pragma once

#include <netinet/in.h>

#include <atomic>
#include <cstdint>

#include "COrvEvent.h"
#include "COrvLock.h"
#include "COrvTCPIPBase.h"
#include "COrvThread.h"
#include "COrvTrace.h"

// Makes its connection's attempts: connects an active connection, or takes
// turns with the other passive connections on the same listening socket
// until a client arrives.
class COrvTCPIPBase::CConnectThread : public COrvThread
{
public:
    explicit CConnectThread(COrvTCPIPBase& owner) : COrvThread(0), m_roOwner(owner) {}
    ~CConnectThread() override;

    void SetName(const char* name);
    void StartAttempt() { m_oStartConnecting.Signal(); }

    // Caller holds the owner's attempt mutex. false when the address does
    // not resolve or the socket cannot be prepared.
    bool SetParams(const char* address, uint16_t port, bool active, int type);

protected:
    void Run() override;

private:
    // What an attempt ends with. A passive attempt that ends up or down
    // still holds its accept turn, which the notification runs under.
    struct COutcome
    {
        enum Kind
        {
            NONE,
            UP,
            DOWN,
            // Passive only: nothing came in this turn, try again.
            RETRY
        } eKind = NONE;
        int hSocket = -1;
        COrvTimedLock oAcceptTurn;

        static COutcome Of(Kind kind, int socket)
        {
            COutcome oOutcome;
            oOutcome.eKind = kind;
            oOutcome.hSocket = socket;
            return oOutcome;
        }
    };

    // false when address is neither a valid IPv4 address nor a resolvable
    // host name.
    bool MakeAddress(uint16_t port, const char* address, int type, sockaddr_in& target);
    // A fresh socket for an active attempt, handed to the owner.
    bool PrepareActiveSocket(int type);
    bool SetRequiredOption(int socket, int name, const char* optionName);
    bool RegisterListeningSocket(const char* address, uint16_t port, int type, const sockaddr_in& target);

    COutcome RunAttempt();
    COutcome ConnectActive();
    // 0 once connected, else the error of the connect, or kGaveUp.
    int CompleteConnect(int socket);
    COutcome AcceptPassive();
    // One turn with the accept mutex held.
    COutcome AcceptClient();
    bool ShouldGiveUp() const { return m_bStop || m_roOwner.IsAttemptCancelled(); }

    COrvTrace m_oTrace{"COrvTCPIPBase::CConnectThread"};
    COrvTCPIPBase& m_roOwner;
    COrvEvent m_oStartConnecting;
    sockaddr_in m_oTarget{};
    int m_hServerSocket = -1;
    bool m_bActive = false;
    int m_iType = TCPIP_TYPE_TCP;
    std::atomic<bool> m_bStop{false};
};
