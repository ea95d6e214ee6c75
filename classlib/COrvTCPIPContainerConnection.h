#pragma once

#include "COrvTCPIPBase.h"

class COrvTCPIPContainer;

// A server-side connection of a pool: reports every change of its state to
// the pool, which keeps enough of them listening.
class COrvTCPIPContainerConnection : public COrvTCPIPBase
{
public:
    COrvTCPIPContainerConnection(COrvTCPIPContainer& owner, int id) : m_roOwner(owner), m_iId(id) {}
    ~COrvTCPIPContainerConnection() override { StopConnection(); }

    int GetId() const { return m_iId; }
    // The pool stops: gives up a listen turn under way and ends the
    // connection without waiting for either, so that the pool's connections
    // wind down together.
    virtual void BeginClosing();

protected:
    void OnReceive(const char* data, int length) override;
    void OnConnectionChanged(bool up, int socket) override;
    // Whether the pool is stopping its connections, this one's down
    // notification among them.
    bool IsPoolClosing() const;

private:
    COrvTCPIPContainer& m_roOwner;
    const int m_iId;
};
