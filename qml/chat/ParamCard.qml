import QtQuick
import QtQuick.Layouts
import Velmora

// The parameters of a run, confirmed in the chat before it starts, and the
// choice of the next step after a finished cycle. The card only reads the
// controller and calls it; every change comes back through its signals.
Column {
    id: root

    property string widget
    property var controller: RunController

    readonly property var p: controller.params || ({})
    readonly property var group: {
        const groups = controller.paramGroups || []
        for (let i = 0; i < groups.length; ++i) {
            if (groups[i].key === widget)
                return groups[i]
        }
        return null
    }
    readonly property bool isScript: group !== null
    readonly property bool locked: isScript && controller.runState !== RunState.Waiting && controller.runState !== RunState.Queued
    readonly property bool isBudget: widget === "budget"
    readonly property bool done: !isBudget && controller.confirmed !== undefined
                                 && controller.confirmed[widget] === true
    readonly property bool waiting: isBudget ? controller.nextPick === "" : !done && controller.step === 0
    readonly property bool badSum: widget === "crit" && controller.weightSum !== 100
    readonly property var spec: describe()
    readonly property var chips: summary()
    readonly property string estimate: estimateLine()

    function head(label) {
        return { type: "head", label: label }
    }

    function stepper(key, label, hint, step, min, max) {
        return { type: "stepper", key: key, label: label, hint: hint, step: step, min: min, max: max }
    }

    function seg(key, label, hint, opts) {
        return { type: "seg", key: key, label: label, hint: hint, opts: opts }
    }

    function toggle(key, label, hint, tot) {
        return { type: "toggle", key: key, label: label, hint: hint, tot: tot ? tot : "" }
    }

    function weight(key, label, hint) {
        return { type: "weight", key: key, label: label, hint: hint }
    }

    // Six decimals at most, a decimal comma, never an exponent.
    function numText(value) {
        if (typeof value !== "number")
            return value === undefined || value === null ? "" : String(value)
        const rounded = Math.round(value * 1e6) / 1e6
        let text = rounded === 0 ? "0" : String(rounded)
        if (text.indexOf("e") >= 0)
            text = rounded.toFixed(6).replace(/0+$/, "").replace(/\.$/, "")
        return text.replace(".", ",")
    }

    function rangeHint(field) {
        if (field.hasMin && field.hasMax)
            return "от " + numText(field.min) + " до " + numText(field.max)
        if (field.hasMin)
            return "от " + numText(field.min) + " нагоре"
        if (field.hasMax)
            return "до " + numText(field.max)
        return ""
    }

    function scriptRow(field) {
        switch (field.kind) {
        case "choice":
            return seg(field.name, field.label, "", field.options || [])
        case "check":
            return toggle(field.name, field.label, "")
        case "text":
            return { type: "text", key: field.name, label: field.label, hint: "" }
        default:
            return {
                type: "num", key: field.name, label: field.label, hint: rangeHint(field),
                step: field.step > 0 ? field.step : 1,
                min: field.hasMin ? field.min : -1e12,
                max: field.hasMax ? field.max : 1e12
            }
        }
    }

    function stepNumber(row, direction) {
        if (row.type !== "num" || (direction !== -1 && direction !== 1))
            return
        let value = Number(p[row.key])
        if (!isFinite(value))
            value = 0 // a missing or unreadable value steps from zero
        let next = Math.round((value + direction * row.step) * 1e6) / 1e6
        next = Math.max(row.min, Math.min(row.max, next))
        controller.setParam(row.key, next)
    }

    function modeHint(mode) {
        if (mode === "Бърз")
            return "една оценка на състояние"
        if (mode === "Задълбочен")
            return "по статията: 3 оценки на състояние и 5 гласа за избора"
        return "задълбочен, а Генериране строи нови дървета, докато мине времето"
    }

    function describe() {
        if (isScript)
            return {
                icon: "tune", title: group.title,
                sub: "Параметри на метода „" + controller.methodName + "“",
                rows: (group.fields || []).map(scriptRow)
            }
        switch (widget) {
        case "tot": {
            const rows = [
                head("Бюджет на дървото"),
                stepper("k", "Клонове k", "варианти на всяка стъпка", 1, 1, 6),
                stepper("b", "Ширина b", "колко клона продължават след оценката", 1, 1, 5),
                stepper("d", "Дълбочина d", "нива от допускания до хипотеза", 1, 1, 6),
                seg("search", "Търсене в Генериране", "BFS пази най-добрите на всяко ниво", ["BFS", "DFS", "Beam"]),
                head("Режим на дървото"),
                seg("mode", "Задълбоченост", modeHint(p.mode), ["Бърз", "Задълбочен", "Свръхдълъг"])
            ]
            if (p.mode === "Свръхдълъг")
                rows.push(stepper("minutes", "Време за Генериране", "най-малко толкова минути мисли първото Генериране",
                                  15, 60, 240))
            rows.push(head("Маркери ToT"),
                      toggle("t1", "Генериране", "веригата от допускания става дърво", "ToT 1"),
                      toggle("t2", "Еволюция", "стратегиите стават клонове с връщане назад", "ToT 2"),
                      toggle("t3", "Рефлексия", "спира клона при първата основна грешка", "ToT 3"),
                      toggle("t4", "Конфигурация", "целта се разклонява на начални посоки", "ToT 4"))
            return {
                icon: "account_tree", title: "Tree of Thoughts",
                sub: "Къде да се разклонява търсенето и с какъв бюджет", rows: rows
            }
        }
        case "alg":
            return {
                icon: "tune", title: "Алгоритъм и турнир",
                sub: "Генериране, Elo класиране, спиране и OpenAlex",
                rows: [
                    head("Генериране и класиране"),
                    stepper("hyps", "Хипотези на цикъл", "колко пълни хипотези влизат в турнира", 2, 2, 20),
                    stepper("elo", "Начален Elo", "рейтинг на всяка нова хипотеза", 100, 800, 1600),
                    seg("kf", "K-фактор", "колко бързо се мени рейтингът", [16, 24, 32]),
                    stepper("topN", "Топ за многоходови дебати", "останалите играят едноходово", 1, 2, 10),
                    head("Спиране"),
                    seg("stop", "Критерий", "кога Supervisor спира изчислението", ["Бюджет", "Цикли", "Сходимост"]),
                    stepper("cycles", "Макс. цикли", "горна граница при всеки критерий", 1, 1, 10),
                    head("OpenAlex"),
                    stepper("perDir", "Статии на посока", "от 2–3 заявки и от цитиранията им", 2, 4, 20),
                    toggle("cite", "Разширяване по цитиранията", "цитираните и сходните трудове на най-добрите находки"),
                    stepper("year", "Трудове от година", "по-старите се ползват само при цитиране", 5, 1990, 2025),
                    toggle("noRetr", "Без оттеглени статии", "филтър is_retracted")
                ]
            }
        case "crit":
            return {
                icon: "balance", title: "Тегла на критериите",
                sub: "Как рецензентите и турнирът оценяват хипотезите",
                rows: [
                    weight("wNov", "Новост", "броят сходни трудове в OpenAlex"),
                    weight("wTest", "Проверимост", "може ли да се провери на обект"),
                    weight("wApp", "Приложимост", "без промяна на проекта"),
                    weight("wCost", "Цена", "в рамките на КСС")
                ]
            }
        case "budget":
            return {
                icon: "data_usage", title: "Докъде стигнахме",
                sub: "Цикъл " + controller.cycle + " от " + p.cycles + " · критерий: " + p.stop, rows: []
            }
        }
        return { icon: "", title: "", sub: "", rows: [] }
    }

    function truthy(value) {
        return value === true || (typeof value === "number" && value !== 0)
               || (typeof value === "string" && value !== "")
    }

    function summary() {
        if (isScript)
            return (group.fields || []).map(f => [String(f.label).toLowerCase(),
                                                 f.kind === "check" ? (truthy(p[f.name]) ? "да" : "не")
                                                                    : numText(p[f.name])])
        switch (widget) {
        case "tot": {
            const mode = p.mode === "Свръхдълъг" ? "свръхдълъг, " + p.minutes + " мин"
                                                 : String(p.mode === undefined ? "" : p.mode).toLowerCase()
            const markers = ["t1", "t2", "t3", "t4"].map((k, i) => truthy(p[k]) ? String(i + 1) : "")
                                                   .filter(s => s !== "")
            return [["k", p.k], ["b", p.b], ["d", p.d], ["търсене", p.search], ["режим", mode],
                    ["маркери", markers.length > 0 ? markers.join(" · ") : "—"]]
        }
        case "alg":
            return [["хипотези", p.hyps], ["Elo", p.elo], ["K", p.kf], ["топ", p.topN], ["спиране", p.stop],
                    ["цикли", p.cycles], ["статии", p.perDir], ["от", p.year]]
        case "crit":
            return [["новост", p.wNov + "%"], ["проверимост", p.wTest + "%"], ["приложимост", p.wApp + "%"],
                    ["цена", p.wCost + "%"]]
        case "budget":
            return controller.usageChips || []
        }
        return []
    }

    function estimateLine() {
        if (isScript)
            return "Методът взема тези стойности при пускането."
        switch (widget) {
        case "tot":
            return "≈ " + controller.queriesEstimate + " заявки на цикъл"
                   + (p.mode === "Свръхдълъг" ? " + Генериране поне " + p.minutes + " мин (стотици до над хиляда заявки)"
                                               : " към модела")
        case "alg":
            return "Прогноза: " + controller.matchesEstimate + " мача в първия кръг"
        case "crit":
            return badSum ? "Сумата е " + controller.weightSum + "% — трябва да е 100%" : "Сума 100%"
        }
        return ""
    }

    function valueText(value) {
        return value === undefined || value === null ? "" : String(value)
    }

    spacing: 8

    Rectangle {
        id: frame
        objectName: "frame"
        width: root.width
        height: cardCol.implicitHeight + 2
        radius: 12
        color: Theme.surface
        border.width: 1
        border.color: root.done || root.isBudget ? Theme.border3 : Theme.primaryBorder
        clip: true

        Column {
            id: cardCol
            x: 1
            y: 1
            width: frame.width - 2

            RoundedBox {
                objectName: "header"
                width: cardCol.width
                height: 54
                color: Theme.canvas
                topLeftRadius: 11
                topRightRadius: 11

                RowLayout {
                    anchors.fill: parent
                    anchors.leftMargin: 14
                    anchors.rightMargin: 14
                    spacing: 10

                    Icon {
                        name: root.spec.icon
                        size: 18
                        color: Theme.primary
                    }

                    Column {
                        Layout.fillWidth: true
                        spacing: 1

                        UiText {
                            objectName: "cardTitle"
                            width: parent.width
                            text: root.spec.title
                            weight: Font.DemiBold
                            elide: Text.ElideRight
                        }

                        UiText {
                            objectName: "cardSub"
                            width: parent.width
                            text: root.spec.sub
                            size: 11.5
                            color: Theme.muted
                            elide: Text.ElideRight
                        }
                    }

                    Tag {
                        objectName: "doneTag"
                        visible: root.done
                        text: "✓ Потвърдено"
                        fg: Theme.okFg
                        color: Theme.okBg
                        fontSize: 11.5
                        padX: 9
                        padY: 3
                    }

                    Tag {
                        objectName: "waitTag"
                        visible: root.waiting
                        text: "Агентът чака"
                        fg: Theme.warnFg
                        color: Theme.warnBg
                        fontSize: 11.5
                        padX: 9
                        padY: 3
                    }
                }

                Rectangle {
                    anchors.bottom: parent.bottom
                    width: parent.width
                    height: 1
                    color: Theme.border2
                }
            }

            Column {
                objectName: "form"
                visible: !root.done && !root.isBudget
                width: cardCol.width

                Repeater {
                    objectName: "rows"
                    model: !root.done && !root.isBudget ? root.spec.rows : []

                    ParamRow {
                        card: root // qmllint disable unqualified
                        width: cardCol.width // qmllint disable unqualified
                    }
                }

                RoundedBox {
                    objectName: "footerBox"
                    width: cardCol.width
                    height: footer.implicitHeight + 22
                    color: Theme.canvas
                    bottomLeftRadius: 11
                    bottomRightRadius: 11

                    RowLayout {
                        id: footer
                        objectName: "footer"
                        anchors.left: parent.left
                        anchors.right: parent.right
                        anchors.leftMargin: 14
                        anchors.rightMargin: 14
                        anchors.verticalCenter: parent.verticalCenter
                        spacing: 10

                        Row {
                            id: estimateRow
                            Layout.fillWidth: true
                            spacing: 6

                            Icon {
                                objectName: "estimateIcon"
                                anchors.verticalCenter: parent.verticalCenter
                                name: root.badSum ? "error" : "info"
                                size: 16
                                color: root.badSum ? Theme.errFg : Theme.muted
                            }

                            UiText {
                                objectName: "estimate"
                                anchors.verticalCenter: parent.verticalCenter
                                width: estimateRow.width - 22
                                text: root.estimate
                                size: 12
                                color: root.badSum ? Theme.errFg : Theme.muted
                                wrapMode: Text.Wrap
                            }
                        }

                        Btn {
                            objectName: "resetButton"
                            text: "По подразбиране"
                            fontSize: 12.5
                            padLeft: 12
                            padRight: 12
                            fg: Theme.text3
                            onClicked: root.controller.resetGroup(root.widget)
                        }

                        Btn {
                            objectName: "confirmButton"
                            icon: "check"
                            iconSize: 16
                            text: root.controller.step === 0 ? "Потвърди" : "Приложи от следващия цикъл"
                            fontSize: 12.5
                            interactive: !root.badSum
                            bg: root.badSum ? Theme.tabTrack : Theme.primary
                            hoverBg: root.badSum ? Theme.tabTrack : Theme.primaryHover
                            fg: root.badSum ? Theme.faint : "white"
                            borderColor: "transparent"
                            hoverBorderColor: "transparent"
                            onClicked: root.controller.confirm(root.widget)
                        }
                    }
                }
            }

            Item {
                objectName: "closed"
                visible: root.done || root.isBudget
                width: cardCol.width
                height: visible ? closedRow.implicitHeight + 20 : 0

                RowLayout {
                    id: closedRow
                    anchors.left: parent.left
                    anchors.right: parent.right
                    anchors.leftMargin: 14
                    anchors.rightMargin: 14
                    anchors.verticalCenter: parent.verticalCenter
                    spacing: 6

                    Flow {
                        Layout.fillWidth: true
                        Layout.preferredHeight: implicitHeight
                        spacing: 6

                        Repeater {
                            objectName: "chips"
                            model: root.done || root.isBudget ? root.chips : []

                            Chip {
                                required property var modelData
                                k: modelData[0]
                                v: root.valueText(modelData[1]) // qmllint disable unqualified
                                monoValue: true
                                valueSize: 12.5
                            }
                        }
                    }

                    Btn {
                        objectName: "editButton"
                        visible: !root.locked
                        Layout.alignment: Qt.AlignTop
                        height: 28
                        radius: 7
                        padLeft: 8
                        padRight: 10
                        spacing: 5
                        icon: "edit"
                        iconSize: 15
                        text: "Промени"
                        fontSize: 12
                        fg: Theme.primary
                        bg: "transparent"
                        hoverBg: Qt.rgba(43 / 255, 87 / 255, 151 / 255, 0.1)
                        borderColor: "transparent"
                        hoverBorderColor: "transparent"
                        onClicked: root.controller.edit(root.isBudget ? "all" : root.widget)
                    }
                }
            }
        }
    }

    Flow {
        objectName: "nextChoice"
        visible: root.isBudget
        width: root.width
        spacing: 6

        Repeater {
            model: root.isBudget ? [
                { id: "next", label: "Продължи с цикъл " + (root.controller.cycle + 1), icon: "play_arrow" },
                { id: "edit", label: "Промени параметрите", icon: "tune" },
                { id: "stop", label: "Спри и прегледай", icon: "stop_circle" }
            ] : []

            Btn {
                required property var modelData
                readonly property bool on: root.controller.nextPick === modelData.id // qmllint disable unqualified
                                           || (modelData.id === "next" && root.controller.nextPick === "")
                height: 34
                radius: 9
                icon: modelData.icon
                text: modelData.label
                bg: on ? Theme.primary : Theme.surface
                fg: on ? "white" : Theme.text2
                borderColor: on ? Theme.primary : Theme.border
                onClicked: root.controller.chooseNext(modelData.id) // qmllint disable unqualified
            }
        }
    }
}
