#pragma once

#include "COrvTCPIPBase.h"

class CNexbridClient;

// The client's TCP connection: hands every received frame and every change
// of the connection to its owning client.
class CNexbridConnection : public COrvTCPIPBase
{
public:
    CNexbridConnection() = default;
    ~CNexbridConnection() override;

    void SetOwner(CNexbridClient* owner) { m_pOwner = owner; }

protected:
    void OnReceive(const char* data, int length) override;
    void OnConnectionChanged(bool up, int socket) override;

private:
    CNexbridClient* m_pOwner = nullptr;
};
