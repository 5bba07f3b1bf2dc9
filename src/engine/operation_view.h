// What the tray menu sees of the engine's operations; ui/ implements it, so the engine includes no form.
#pragma once

#include "ops/operation.h"

namespace pxh {

// Every call runs on the UI thread while the operation's thread waits, so an implementation stays short
// and never reaches back into the engine.
class IOperationView {
public:
    virtual ~IOperationView() = default;
    virtual void OperationExecute(TOperation& AOperation) = 0;
    virtual void OperationStateChange(TOperation& AOperation) = 0;
    virtual void OperationComplete(TOperation& AOperation, int AExitCode) = 0;
};

// File, file-list, picture and video uploads: the operations the tray menu shows.
bool IsUploadOperation(const TOperation& AOperation);

} // namespace pxh
