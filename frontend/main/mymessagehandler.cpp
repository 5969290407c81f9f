/*
 * Carries three integers over to the thread that created the handler: each post becomes a queued
 * event for receiver_, and fOnMessage is looked up only when that event runs.
 */
#include "frontend/main/mymessagehandler.h"

#include <QMetaObject>

namespace frontend {

tAllOSMessageHandler::tAllOSMessageHandler(tAllOSMessage aMessageCallBack)
    : fOnMessage(std::move(aMessageCallBack)), receiver_(std::make_unique<QObject>())
{
}

tAllOSMessageHandler::~tAllOSMessageHandler() = default;

void tAllOSMessageHandler::PostMessage(int aMessageID, int aData1, int aData2)
{
    QMetaObject::invokeMethod(
        receiver_.get(),
        [this, aMessageID, aData1, aData2] {
            if (fOnMessage)
                fOnMessage(aMessageID, aData1, aData2);
        },
        Qt::QueuedConnection);
}

} // namespace frontend
