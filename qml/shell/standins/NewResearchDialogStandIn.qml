import QtQuick

// Holds the new-research dialog's place until it lands: the same members;
// it shows nothing.
Item {
    property string scriptId

    signal created()

    function open() {
    }
}
