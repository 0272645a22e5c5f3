#pragma once

#include <cstdint>
#include <map>
#include <memory>
#include <vector>

#include "editor-support/middleware/MeshBuffer.h"
#include "editor-support/middleware/SharedBufferManager.h"

namespace ox::middleware {

// A skeletal display driven by the manager once a frame.
class IMiddleware {
public:
    // A display going away leaves the manager's lists at once, so no pass reaches it after.
    virtual ~IMiddleware();
    virtual void update(float dt) = 0;
    virtual void render(float dt) = 0;
};

// Drives the skeletal displays: script calls update, then render, before the root's frame. Render
// lets each display write into the mesh buffer of its vertex format, uploads the last pair of
// every mesh buffer and hands the UI mesh buffers to the root's 2D batcher. Adds and removes
// asked for during a pass are queued so the list never changes while it is walked.
class MiddlewareManager {
public:
    // Accessor ids the 2D batcher knows the mesh buffers under.
    static constexpr uint16_t TWO_COLOUR_ACCESSOR = 0xFFFF;
    static constexpr uint16_t ONE_COLOUR_ACCESSOR = 0xFFFE;

    // Script may make managers of its own besides the process-wide one.
    MiddlewareManager();
    ~MiddlewareManager();
    MiddlewareManager(const MiddlewareManager &) = delete;
    MiddlewareManager &operator=(const MiddlewareManager &) = delete;

    static MiddlewareManager *getInstance();
    // The process-wide manager, null while there is none.
    static MiddlewareManager *peekInstance() { return instance; }
    static void destroyInstance();
    static uint8_t generateModuleID();

    void addTimer(IMiddleware *editor) { _operateCache.push_back({editor, true}); }
    void removeTimer(IMiddleware *editor) { _operateCache.push_back({editor, false}); }
    void updateOperateCache();
    void update(float dt);
    void render(float dt);

    // Null (with a log line) for a format that is no vertex format: the buffer's size follows it.
    MeshBuffer *getMeshBuffer(int format);
    se::Object *getVBTypedArray(int format, int index) const;
    se::Object *getIBTypedArray(int format, int index) const;
    size_t getVBTypedArrayLength(int format, int index) const;
    size_t getIBTypedArrayLength(int format, int index) const;
    // 0 for a format that is no vertex format.
    int getBufferCount(int format);
    SharedBufferManager &getRenderInfoMgr() { return _renderInfo; }
    SharedBufferManager &getAttachInfoMgr() { return _attachInfo; }

    const std::vector<IMiddleware *> &updateList() const { return _updateList; }

private:
    friend class IMiddleware;
    MeshBuffer *findMeshBuffer(int format) const;
    IOTypedArray *arrayOf(int format, int index, bool vertices) const;
    void forget(IMiddleware *editor);

    struct Operation {
        IMiddleware *editor;
        bool add;
    };
    std::vector<IMiddleware *> _updateList;
    std::vector<Operation> _operateCache;
    std::map<int, std::unique_ptr<MeshBuffer>> _mbMap;
    SharedBufferManager _renderInfo;
    SharedBufferManager _attachInfo;

    static MiddlewareManager *instance;
    static uint8_t moduleId;
};

} // namespace ox::middleware
