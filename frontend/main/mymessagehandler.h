#pragma once
/// The one way worker threads hand results to the user-interface thread
/// (`MyMessageHandler`): a message of three integers, queued as one call of
/// the callback on that thread.
#include <QObject>

#include <functional>
#include <memory>

namespace frontend {

using tAllOSMessage = std::function<void(int aMessageID, int aData1, int aData2)>;

class tAllOSMessageHandler {
public:
    /// Created on the user-interface thread, where the calls then run.
    explicit tAllOSMessageHandler(tAllOSMessage aMessageCallBack);
    ~tAllOSMessageHandler();
    tAllOSMessageHandler(const tAllOSMessageHandler&) = delete;
    tAllOSMessageHandler& operator=(const tAllOSMessageHandler&) = delete;

    /// From any thread: queues one call and returns at once. Calls run in
    /// posting order; one that finds the callback unset, or the handler gone,
    /// does nothing.
    void PostMessage(int aMessageID, int aData1, int aData2);

    tAllOSMessage fOnMessage;

private:
    // Queued calls are bound to this object, so those still waiting when the
    // handler is freed are dropped with it.
    std::unique_ptr<QObject> receiver_;
};

} // namespace frontend
