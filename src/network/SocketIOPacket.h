#pragma once

#include <string>
#include <vector>

namespace ox::network {

// One outgoing Socket.IO frame as a record of text fields. The 0.9 form writes ":"-separated
// sections and a JSON object; the 1.x form (Engine.IO) writes a two-digit type and a JSON array.
class SocketIOPacket {
public:
    enum class SocketIOVersion { V09x = 0, V10x = 1 };

    SocketIOPacket();
    virtual ~SocketIOPacket() = default;

    void initWithType(const std::string &packetType) { type = packetType; }
    // An index outside the type table logs and leaves the type empty.
    void initWithTypeIndex(int index) { type = typeForIndex(index); }
    std::string typeForIndex(int index) const;
    void addData(const std::string &arg) { args.push_back(arg); }

    virtual int typeAsNumber() const;
    virtual std::string stringify() const;
    std::string toString() const;

    std::string id;
    std::string ack;
    std::string name;
    std::vector<std::string> args;
    std::string endpoint;
    std::string endpointseparator;
    std::string type;
    std::string separator;
    std::vector<std::string> types;
};

class SocketIOPacketV10x : public SocketIOPacket {
public:
    SocketIOPacketV10x();
    ~SocketIOPacketV10x() override = default;

    int typeAsNumber() const override;
    std::string stringify() const override;

    std::vector<std::string> typesMessage;
};

// A new empty packet of the given generation.
SocketIOPacket *createSocketIOPacket(SocketIOPacket::SocketIOVersion version);

} // namespace ox::network
