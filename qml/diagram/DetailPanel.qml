import QtQuick
import Velmora

// The right-hand panel of the diagram: the results and answers of the node
// the controller shows (the pinned one, else where the agent works). The
// follow button pins or releases that node; closing and opening in the chat
// are left to the main window.
NodeDetail {
    id: panel

    readonly property var d: RunController.detail

    detail: d
    answers: RunController.answers
    following: RunController.following
    nodeId: RunController.detailNode
    onFollowClicked: RunController.toggleFollow()
}
