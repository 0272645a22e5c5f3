#pragma once

#include <string>
#include <vector>

#include "network/SocketIO.h"

namespace ox::network::test {

// A delegate that writes down everything it hears as "<path> <what> <text>".
struct SocketIORecorder : SocketIO::SIODelegate {
    std::vector<std::string> heard;
    void onMessage(SIOClient *client, const std::string &data) override { note(client, "onMessage " + data); }
    void onClose(SIOClient *client) override { note(client, "close"); }
    void onError(SIOClient *client, const std::string &text) override { note(client, "error " + text); }
    void fireEventToScript(SIOClient *client, const std::string &name, const std::string &data) override {
        note(client, "fire " + name + " " + data);
    }
    void note(SIOClient *client, const std::string &what) { heard.push_back(client->getPath() + " " + what); }
};

} // namespace ox::network::test
