#pragma once
// The row commands of forms (kCmdRecalcFormRows carries them out through the drawing).
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

class kDrawing;
class kToolContext;
class CMsgTarget;
class fiFormRow;

namespace FormRowCommands {
// Command codes of the row menu.
inline constexpr int32_t kEdited = 1, kMoveUp = 40501, kMoveDown = 40502, kDelete = 40503, kInsertAtBottom = 40504,
                         kMoveToTop = 40505, kMoveToBottom = 40506, kInsert = 40507, kToggleCollapse = 40509,
                         kClone = 40510;
// Messages posted to the calling window.
inline constexpr uint32_t kMsgAutoAddRow = 1795, kMsgAutoAddDynamicRow = 1794;
// Messages to the frame: a diagram of a deleted row is gone (scene id), leave the
// scene when shown (form id, scene id), remove a view (scene id, view key), and
// refresh editors and navigator after rows with diagrams changed (posted).
inline constexpr uint32_t kMsgDiagramDeleted = 1888, kMsgLeaveScene = 1859, kMsgRemoveView = 1901,
                          kMsgDiagramRowsChanged = 1822;

// The frame of a calling window (null context: the main frame); the application
// installs it. Without one no frame message is sent.
using FrameLookup = std::function<CMsgTarget*(kToolContext* window)>;
void SetFrameLookup(FrameLookup lookup);
CMsgTarget* FrameOf(kToolContext* window);

// Asked before a row whose diagram views show diagrams is deleted with them: the row
// Name and the names of those diagrams; true deletes. Without an answer (nothing
// installed) such rows are never deleted.
using DeleteConfirm = std::function<bool(const std::wstring& rowName, const std::vector<std::wstring>& diagrams)>;
void SetDeleteConfirm(DeleteConfirm confirm);

// Carries out one row command on the row of the shape at path; 0 when nothing was done.
int Execute(kDrawing& form, const std::vector<uint32_t>& path, int32_t code, kToolContext& context);
// Insert, clone or delete (kInsert, kClone, kDelete) on a row of the form's "Form Entry"
// layer the caller found (the navigator's commands on the diagrams rows show); frame
// receives the messages, and a delete asks nothing. 0 when nothing was done (a full row
// takes no insert or clone).
int ExecuteOnRow(kDrawing& form, fiFormRow& row, int32_t code, kToolContext& context, CMsgTarget* frame);
} // namespace FormRowCommands
