#include <fstream>

#include "renderer/frame-graph/FrameGraph.h"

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

struct NodeName {
    const ResourceNode &node;
};

std::ostream &operator<<(std::ostream &out, NodeName name) {
    return out << 'R' << name.node.virtualResource->getId() << '_' << static_cast<unsigned>(name.node.version);
}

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
        out << '"' << NodeName{node} << "\"[label=\"" << Escaped{handleToString(resource.getName())}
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
        for (const Handle &handle : pass->getWrites()) out << NodeName{getResourceNode(handle)} << " ";
        out << "} [color=red]\n";
    }
    out << "\n";

    const auto sameVersion = [](const ResourceNode &a, const ResourceNode &b) {
        return a.virtualResource->getId() == b.virtualResource->getId() && a.version == b.version;
    };
    for (const ResourceNode &node : _resourceNodes) {
        if (!isDrawn(node)) continue;
        out << NodeName{node} << " -> { ";
        for (const auto &pass : _passNodes) {
            if (pass->getHead()) continue;
            for (const Handle &handle : pass->getReads()) {
                Handle read = handle;
                const ResourceNode &readNode = getResourceNode(handle);
                if (readNode.writer && readNode.writer->getHead()) {
                    read = readNode.writer->getHead()->getWriteResourceNodeHandle(*this, readNode.virtualResource);
                    if (!isValid(read)) continue;
                }
                if (sameVersion(getResourceNode(read), node)) out << "P" << pass->getId() << " ";
            }
        }
        out << "} [color=green]\n";
    }
    for (const ResourceNode &node : _resourceNodes) {
        if (!isDrawn(node)) continue;
        out << NodeName{node} << " -> { ";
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
