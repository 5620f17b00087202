import QtQuick

// The script library's save of code as a functions script: names made
// unique as the library makes them.
QtObject {
    property var saved: []

    function saveAsFunctions(name, description, code) {
        if (String(code).trim() === "")
            return {}
        const taken = saved.map(script => script.name)
        let unique = name
        for (let n = 2; taken.indexOf(unique) >= 0; ++n)
            unique = name + " " + n
        const script = { id: "f" + (saved.length + 1), name: unique, library: "Общи функции",
                         description: description, code: code }
        saved = saved.concat([script])
        return { id: script.id, name: script.name, library: script.library }
    }
}
