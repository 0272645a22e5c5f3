#include <fstream>
#include <unordered_set>
#include <vector>

#include "gfx/frame-graph/FrameGraph.h"

namespace ox::framegraph {

namespace {

// Names are written inside double quotes; quotes and backslashes in them are escaped.
struct Escaped {
    const char *text;
};

std::ostream &operator<<(std::ostream &out, Escaped name) {
    for (const char *c = name.text; *c; ++c) {
        if (*c == '"' || *c == '\\') out << '\\';
        out << *c;
    }
    return out;
}

// A version is named R<resource id>_<version>. Two nodes can share both when a move redirected
// one resource's versions to another (as presenting with the move flag does); the later ones add
// their node index, so that every node has a name of its own.
class NodeNames {
public:
    explicit NodeNames(const std::vector<ResourceNode> &nodes) : _nodes(nodes), _shared(nodes.size(), false) {
        std::unordered_set<uint32_t> seen;
        for (size_t i = 0; i < nodes.size(); ++i) {
            const uint32_t key = (uint32_t{nodes[i].virtualResource->getId()} << 16U) | nodes[i].version;
            _shared[i] = !seen.insert(key).second;
        }
    }
    struct Name {
        const NodeNames &names;
        size_t index;
    };
    Name operator[](size_t index) const { return {*this, index}; }
    Name operator[](const ResourceNode &node) const { return {*this, static_cast<size_t>(&node - _nodes.data())}; }

private:
    friend std::ostream &operator<<(std::ostream &out, Name name) {
        const ResourceNode &node = name.names._nodes[name.index];
        out << 'R' << node.virtualResource->getId() << '_' << static_cast<unsigned>(node.version);
        if (name.names._shared[name.index]) out << '_' << name.index;
        return out;
    }

    const std::vector<ResourceNode> &_nodes;
    std::vector<bool> _shared;
};

const char *loadText(gfx::LoadOp op) {
    switch (op) {
        case gfx::LoadOp::CLEAR: return "Clear";
        case gfx::LoadOp::DISCARD: return "DontCare";
        default: return "Load";
    }
}

const char *storeText(gfx::StoreOp op) { return op == gfx::StoreOp::DISCARD ? "DontCare" : "Store"; }

const char *resourceColor(const ResourceNode &node) {
    const VirtualResource &resource = *node.virtualResource;
    const bool referenced = resource.getRefCount() != 0;
    if (resource.isImported()) return referenced ? "palegreen" : "palegreen4";
    if (node.version == 0) return "pink";
    return referenced ? "skyblue" : "skyblue4";
}

// Versions made by merged passes are drawn as their head's versions.
bool isDrawn(const ResourceNode &node) { return !node.writer || !node.writer->getHead(); }

} // namespace

void FrameGraph::exportGraphViz(const std::string &path) const {
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    if (!out) return;
    const NodeNames names(_resourceNodes);
    out << "digraph framegraph {\n"
        << "rankdir = LR\n"
        << "bgcolor = black\n"
        << "node [shape=rectangle, fontname=\"helvetica\", fontsize=10]\n\n";

    for (const auto &pass : _passNodes) {
        if (pass->getHead()) continue;
        out << "\"P" << pass->getId() << "\" [label=\"" << Escaped{handleToString(pass->getName())};
        for (const PassNode *merged = pass->getNext(); merged; merged = merged->getNext()) {
            out << " & " << Escaped{handleToString(merged->getName())};
        }
        out << "\\nrefs: " << pass->getRefCount() << "\\nseq: " << pass->getId()
            << "\\ndevice pass id: " << pass->getDevicePassId() << "\", style=filled, fillcolor="
            << (pass->getRefCount() ? "darkorange" : "darkorange4") << "]\n";
    }
    out << "\n";

    for (const ResourceNode &node : _resourceNodes) {
        if (!isDrawn(node)) continue;
        const VirtualResource &resource = *node.virtualResource;
        out << '"' << names[node] << "\"[label=\"" << Escaped{handleToString(resource.getName())}
            << "\\n(version: " << static_cast<unsigned>(node.version) << ")\\nrefs:" << resource.getRefCount();
        if (resource.isMemoryless()) out << "\\nMemoryless";
        if (resource.isMemorylessMSAA()) out << "\\nMemorylessMSAA";
        if (node.writer) {
            const RenderTargetAttachment *attachment = node.writer->getRenderTargetAttachment(*this, &resource);
            if (attachment) {
                out << "\\n" << loadText(attachment->desc.loadOp) << ", " << storeText(attachment->storeOp)
                    << "\\nWriteMask: 0x" << std::hex << static_cast<unsigned>(attachment->desc.writeMask) << std::dec;
            } else {
                out << "\\nTransfer";
            }
        }
        out << "\", style=filled, fillcolor=" << resourceColor(node) << "]\n";
    }
    out << "\n";

    for (const auto &pass : _passNodes) {
        if (pass->getHead()) continue;
        out << "P" << pass->getId() << " -> { ";
        for (const Handle &handle : pass->getWrites()) out << names[handle.value()] << " ";
        out << "} [color=red]\n";
    }
    out << "\n";

    for (size_t index = 0; index < _resourceNodes.size(); ++index) {
        if (!isDrawn(_resourceNodes[index])) continue;
        out << names[index] << " -> { ";
        for (const auto &pass : _passNodes) {
            if (pass->getHead()) continue;
            for (const Handle &handle : pass->getReads()) {
                Handle read = handle;
                const ResourceNode &readNode = getResourceNode(handle);
                if (readNode.writer && readNode.writer->getHead()) {
                    read = readNode.writer->getHead()->getWriteResourceNodeHandle(*this, readNode.virtualResource);
                    if (!isValid(read)) continue;
                }
                if (read.value() == index) out << "P" << pass->getId() << " ";
            }
        }
        out << "} [color=green]\n";
    }
    for (const ResourceNode &node : _resourceNodes) {
        if (!isDrawn(node)) continue;
        out << names[node] << " -> { ";
        const auto nextVersion = static_cast<Version>(node.version + 1);
        for (const auto &pass : _passNodes) {
            if (pass->getHead()) continue;
            for (const RenderTargetAttachment &attachment : pass->getAttachments()) {
                const ResourceNode &target = getResourceNode(attachment.textureHandle);
                if (target.virtualResource == node.virtualResource && target.version == nextVersion) {
                    out << "P" << pass->getId() << " ";
                }
            }
        }
        out << "} [color=red4]\n";
    }
    out << "}\n";
    out.flush();
}

} // namespace ox::framegraph
