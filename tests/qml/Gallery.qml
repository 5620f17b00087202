import QtQuick
import Velmora

// Every control of the module in its states, for a look at the whole set.
// Samples named `*Hover` are photographed with the pointer over them.
Rectangle {
    id: gallery

    property alias menuText: selectedText
    property alias tipButton: tipButton
    property alias pulse: pulse
    property var hoverSamples: [btnHover, primaryHover, ghostHover, ghostPrimaryHover, iconHover,
        stepperHover, chipHover, splitHover, handleSample]
    property Item handleSample

    width: 1232
    height: Math.max(left.implicitHeight, right.implicitHeight) + 48
    color: Theme.panel

    Column {
        id: left
        x: 24
        y: 24
        spacing: 24

        GallerySection {
            title: "Тема · цветове"

            Grid {
                columns: 5
                columnSpacing: 10
                rowSpacing: 8

                Repeater {
                    model: ["primary", "primaryHover", "primarySoft", "primaryBorder", "text", "text2",
                        "text3", "muted", "muted2", "faint", "placeholder", "disabledLine",
                        "surface", "panel", "canvas", "chip", "track", "tabTrack",
                        "selected", "selectedSoft", "hoverSoft", "hover", "hoverStrong", "border",
                        "border2", "border3", "divider", "dashed", "gridDot", "edge",
                        "okFg", "okBg", "okBorder", "check", "warnFg", "warnBg",
                        "errFg", "errBg", "errBorder", "danger", "tot", "totText",
                        "cutBg", "dotGreen", "dotAmber", "dotGrey", "dotIdle", "statusBar",
                        "statusText", "statusMuted"]

                    Row {
                        required property string modelData
                        spacing: 6
                        width: 101

                        Rectangle {
                            width: 18
                            height: 18
                            radius: 4
                            color: Theme[parent.modelData]
                            border.width: 1
                            border.color: Qt.rgba(28 / 255, 36 / 255, 51 / 255, 0.12)
                        }

                        UiText {
                            anchors.verticalCenter: parent.verticalCenter
                            text: parent.modelData
                            size: 10.5
                            color: Theme.muted
                        }
                    }
                }
            }
        }

        GallerySection {
            title: "Текст · UiText"

            Row {
                spacing: 18

                Repeater {
                    model: [{ w: Font.Normal, n: "400" }, { w: Font.Medium, n: "500" },
                        { w: Font.DemiBold, n: "600" }, { w: Font.Bold, n: "700" }]

                    UiText {
                        required property var modelData
                        text: "Хипотеза " + modelData.n
                        size: 15
                        weight: modelData.w
                    }
                }
            }

            Row {
                spacing: 14

                UiText { text: "21 · Заглавие"; size: 21; weight: Font.DemiBold; anchors.baseline: parent.children[3].baseline }
                UiText { text: "13,5 · Основен текст"; anchors.baseline: parent.children[3].baseline }
                UiText { text: "11,5 · Бележка"; size: 11.5; color: Theme.muted2; anchors.baseline: parent.children[3].baseline }
                UiText { text: "ОТ_УЧЕНИЯ()"; monospace: true; weight: Font.Medium; color: Theme.primary }
            }

            Row {
                spacing: 30

                Column {
                    UiText { text: "пропорционални"; size: 11; color: Theme.muted2 }
                    Repeater {
                        model: ["1 111,11", "8 808,80", "47,50"]
                        UiText { required property string modelData; text: modelData; size: 14; weight: Font.DemiBold; width: 84; horizontalAlignment: Text.AlignRight }
                    }
                }

                Column {
                    UiText { text: "tabular"; size: 11; color: Theme.muted2 }
                    Repeater {
                        model: ["1 111,11", "8 808,80", "47,50"]
                        UiText { required property string modelData; text: modelData; size: 14; weight: Font.DemiBold; tabular: true; width: 84; horizontalAlignment: Text.AlignRight }
                    }
                }

                Column {
                    UiText { text: "monospace + tabular"; size: 11; color: Theme.muted2 }
                    Repeater {
                        model: ["1 111,11", "8 808,80", "47,50"]
                        UiText { required property string modelData; text: modelData; size: 14; weight: Font.DemiBold; monospace: true; tabular: true; width: 84; horizontalAlignment: Text.AlignRight }
                    }
                }

                UiText {
                    text: "<b>без</b> разметка"
                    color: Theme.muted
                }
            }
        }

        GallerySection {
            title: "Икони · Icon"

            Row {
                spacing: 14

                Repeater {
                    model: ["add", "close", "search", "settings", "description", "draft", "science", "hub",
                        "delete", "more_vert", "expand_more", "play_arrow", "send", "attach_file", "check"]

                    Icon {
                        required property string modelData
                        name: modelData
                        size: 22
                        color: Theme.text3
                    }
                }
            }

            Row {
                spacing: 18

                Repeater {
                    model: [15, 16, 17, 19, 20, 24, 26]

                    Row {
                        required property int modelData
                        spacing: 5
                        Icon { name: "description"; size: parent.modelData; color: Theme.primary; anchors.verticalCenter: parent.verticalCenter }
                        UiText { text: parent.modelData; size: 11; color: Theme.muted2; anchors.verticalCenter: parent.verticalCenter }
                    }
                }

                Icon { name: "progress_activity"; size: 20; color: Theme.primary; spinning: true }
            }
        }

        GallerySection {
            title: "Бутони · Btn"

            Flow {
                width: parent.width
                spacing: 14

                GallerySample { caption: "очертан"; Btn { text: "Отказ" } }
                GallerySample { id: btnHover; caption: "под показалеца"; Btn { text: "Отказ" } }
                GallerySample { caption: "с икона"; Btn { icon: "add"; text: "Добави файлове" } }
                GallerySample { caption: "само икона"; Btn { icon: "history" } }
                GallerySample {
                    caption: "основен"
                    Btn { text: "Запази"; bg: Theme.primary; hoverBg: Theme.primaryHover; fg: "white"; borderColor: "transparent"; hoverBorderColor: "transparent" }
                }
                GallerySample {
                    id: primaryHover
                    caption: "основен, показалец"
                    Btn { text: "Запази"; bg: Theme.primary; hoverBg: Theme.primaryHover; fg: "white"; borderColor: "transparent"; hoverBorderColor: "transparent" }
                }
                GallerySample {
                    caption: "не е готов"
                    Btn { text: "Започни"; interactive: false; bg: Theme.tabTrack; hoverBg: Theme.tabTrack; fg: Theme.faint; borderColor: "transparent"; hoverBorderColor: "transparent" }
                }
                GallerySample {
                    caption: "разрушителен"
                    Btn { text: "Изтрий"; bg: Theme.danger; hoverBg: "#A82416"; fg: "white"; borderColor: "transparent"; hoverBorderColor: "transparent" }
                }
                GallerySample {
                    caption: "призрачен"
                    Btn { text: "Промени"; height: 26; radius: 6; fontSize: 12; bg: "transparent"; borderColor: "transparent"; hoverBorderColor: "transparent"; fg: Theme.muted; hoverBg: Qt.rgba(127 / 255, 140 / 255, 160 / 255, 0.16) }
                }
                GallerySample {
                    id: ghostHover
                    caption: "призрачен, показалец"
                    Btn { text: "Промени"; height: 26; radius: 6; fontSize: 12; bg: "transparent"; borderColor: "transparent"; hoverBorderColor: "transparent"; fg: Theme.muted; hoverBg: Qt.rgba(127 / 255, 140 / 255, 160 / 255, 0.16) }
                }
                GallerySample {
                    id: ghostPrimaryHover
                    caption: "призрачен основен, показалец"
                    Btn { icon: "arrow_forward"; iconSize: 15; text: "Резултати в диаграмата"; height: 28; radius: 7; fontSize: 12; bg: "transparent"; borderColor: "transparent"; hoverBorderColor: "transparent"; fg: Theme.primary; hoverBg: Qt.rgba(43 / 255, 87 / 255, 151 / 255, 0.1) }
                }
                GallerySample {
                    caption: "центриран"
                    Btn { icon: "refresh"; text: "Обнови"; centered: true; width: 160 }
                }
                GallerySample {
                    caption: "работи"
                    Btn { icon: "progress_activity"; text: "Проверява…"; spinning: true }
                }
                GallerySample {
                    id: tipSample
                    caption: "с подсказка"
                    Btn { id: tipButton; text: "Версии"; tip: "Предишни версии на скрипта" }
                }
            }

            Row {
                spacing: 14

                GallerySample {
                    caption: "разделен бутон (ъгли поотделно)"

                    Item {
                        width: 240
                        height: 38

                        Btn {
                            width: parent.width - 39
                            height: 38
                            radius: 9
                            topRightRadius: 0
                            bottomRightRadius: 0
                            icon: "add"
                            iconSize: 19
                            text: "Ново изследване"
                            fontSize: 14
                            centered: true
                            bg: Theme.primary
                            hoverBg: Theme.primaryHover
                            fg: "white"
                            borderColor: "transparent"
                            hoverBorderColor: "transparent"
                        }

                        Btn {
                            anchors.right: parent.right
                            width: 38
                            height: 38
                            radius: 9
                            topLeftRadius: 0
                            bottomLeftRadius: 0
                            icon: "expand_more"
                            iconSize: 20
                            padLeft: 9
                            padRight: 9
                            bg: Theme.primary
                            hoverBg: Theme.primaryHover
                            fg: "white"
                            borderColor: "transparent"
                            hoverBorderColor: "transparent"
                        }
                    }
                }

                GallerySample {
                    id: splitHover
                    caption: "стрелката под показалеца"

                    Btn {
                        width: 38
                        height: 38
                        radius: 9
                        topLeftRadius: 0
                        bottomLeftRadius: 0
                        icon: "expand_more"
                        iconSize: 20
                        padLeft: 9
                        padRight: 9
                        bg: Theme.primary
                        hoverBg: Theme.primaryHover
                        fg: "white"
                        borderColor: "transparent"
                        hoverBorderColor: "transparent"
                    }
                }

                GallerySample {
                    caption: "очертан, ъгли поотделно"
                    Btn { text: "Текст"; radius: 8; topRightRadius: 0; bottomRightRadius: 0 }
                }
            }
        }

        GallerySection {
            title: "Бутони с икона · IconButton"

            Row {
                spacing: 14

                GallerySample { caption: "покой"; IconButton { icon: "close" } }
                GallerySample { id: iconHover; caption: "показалец"; IconButton { icon: "close" } }
                GallerySample { caption: "с рамка"; IconButton { icon: "visibility"; borderColor: Theme.border } }
                GallerySample {
                    caption: "изпрати"
                    IconButton { icon: "send"; bg: Theme.primary; hoverBg: Theme.primaryHover; iconColor: "white"; iconSize: 18; width: 36; height: 36; radius: 9 }
                }
                GallerySample {
                    caption: "заглавна лента"

                    Rectangle {
                        width: 120
                        height: 46
                        color: Theme.primary

                        Row {
                            anchors.centerIn: parent
                            spacing: 2
                            IconButton { icon: "remove"; iconColor: "white"; hoverBg: Qt.rgba(1, 1, 1, 0.12); width: 36; height: 30; radius: 6 }
                            IconButton { icon: "crop_square"; iconSize: 16; iconColor: "white"; hoverBg: Qt.rgba(1, 1, 1, 0.12); width: 36; height: 30; radius: 6 }
                            IconButton { icon: "close"; iconColor: "white"; hoverBg: Theme.danger; width: 36; height: 30; radius: 6 }
                        }
                    }
                }
                GallerySample { caption: "забранен"; IconButton { icon: "skip_next"; enabled: false; opacity: 0.4 } }
            }
        }

        GallerySection {
            title: "Избор · Segmented"

            Row {
                spacing: 14

                GallerySample {
                    caption: "скрипт"
                    Segmented {
                        options: [{ value: "text", label: "Текст" }, { value: "schema", label: "Схема" }]
                        current: "text"
                    }
                }
                GallerySample {
                    caption: "доставчик"
                    Segmented {
                        pad: 3
                        itemHeight: 30
                        itemPadding: 14
                        fontSize: 12.5
                        radius: 9
                        options: [{ value: "Claude", label: "Claude" }, { value: "OpenAI", label: "OpenAI" },
                            { value: "DeepSeek", label: "DeepSeek" }, { value: "Kimi", label: "Kimi" }]
                        current: "OpenAI"
                    }
                }
                GallerySample { caption: "празен"; Segmented {} }
            }

            GallerySample {
                caption: "разтегнат (панел за подробности), нищо не е избрано отдолу"
                Column {
                    spacing: 8
                    Segmented {
                        width: 340
                        stretch: true
                        pad: 3
                        itemHeight: 28
                        radius: 9
                        track: Theme.tabTrack
                        activeFg: Theme.text
                        fontSize: 12.5
                        options: [{ value: "res", label: "Резултати" }, { value: "ans", label: "Отговори · 12" }]
                        current: "ans"
                    }
                    Segmented {
                        options: [{ value: 3, label: "3" }, { value: 5, label: "5" }, { value: 8, label: "8 кръга" }]
                        current: "5"
                    }
                }
            }
        }
    }

    Column {
        id: right
        x: 24 + 580 + 24
        y: 24
        spacing: 24

        GallerySection {
            title: "Стъпка и превключвател"

            Row {
                spacing: 16

                GallerySample { caption: "106 × 32"; Stepper { value: "0,75" } }
                GallerySample { caption: "тегла 98 × 30"; Stepper { cell: 28; valueWidth: 40; value: "35%" } }
                GallerySample { caption: "скрипт 118 × 32"; Stepper { valueWidth: 56; value: "1250,5" } }
                GallerySample {
                    id: stepperHover
                    caption: "„+“ под показалеца"
                    hoverPoint: Qt.point(90, 16)
                    Stepper { value: "12" }
                }
            }

            Row {
                spacing: 16

                GallerySample { caption: "изключен"; ToggleSwitch {} }
                GallerySample { caption: "включен"; ToggleSwitch { checked: true } }
                GallerySample { caption: "празна стойност"; Stepper { value: "" } }
                GallerySample { caption: "дълга стойност"; Stepper { value: "123456,789" } }
            }
        }

        GallerySection {
            title: "Точки, етикети, чипове"

            Row {
                spacing: 14

                Repeater {
                    model: [[RunState.Running, "running"], [RunState.Paused, "paused"], [RunState.Queued, "queued"],
                            [RunState.Error, "error"], [RunState.Waiting, "waiting"], [RunState.Review, "review"]]

                    Row {
                        required property var modelData
                        spacing: 6
                        Dot { color: Theme.runDot(parent.modelData[0]); anchors.verticalCenter: parent.verticalCenter }
                        UiText { text: parent.modelData[1]; size: 12; color: Theme.muted; anchors.verticalCenter: parent.verticalCenter }
                    }
                }

                Dot { width: 8; height: 8; color: Theme.dotGreen; anchors.verticalCenter: parent.verticalCenter }
            }

            Row {
                spacing: 8

                Repeater {
                    model: [{ t: "ok", l: "потвърдена" }, { t: "warn", l: "за преработка" }, { t: "cut", l: "отпаднала" },
                        { t: "info", l: "кръг 2" }, { t: "tot", l: "ToT" }, { t: "", l: "нова" }]

                    Tag {
                        required property var modelData
                        text: modelData.l
                        color: Theme.tone(modelData.t)[0]
                        fg: Theme.tone(modelData.t)[1]
                    }
                }

                Tag { text: "по-голям"; fontSize: 11.5; padX: 9; padY: 3; color: Theme.selected; fg: Theme.primary }
            }

            Row {
                spacing: 8

                Chip { k: "токена"; v: "12 480" }
                Chip { k: "време"; v: "4,2 с" }
                Chip { k: "източника"; v: "37"; valueFirst: true }
                Chip { k: "модел"; v: "claude-sonnet"; monoValue: true; valueSize: 12.5 }
            }

            Row {
                spacing: 12

                Avatar {}
                UiText { text: "Аватар на агента"; size: 12; color: Theme.muted; anchors.verticalCenter: parent.verticalCenter }
            }
        }

        GallerySection {
            title: "Разделител · ResizeHandle"

            Row {
                spacing: 30

                Repeater {
                    model: ["покой", "показалец", "влачене"]

                    GallerySample {
                        id: handleSample
                        required property string modelData
                        required property int index
                        caption: modelData
                        hoverPoint: Qt.point(71, 30)

                        Row {
                            Rectangle { width: 70; height: 60; color: Theme.panel }
                            Rectangle { width: 1; height: 60; color: Theme.border }
                            Rectangle { width: 70; height: 60; color: Theme.surface }
                        }

                        ResizeHandle {
                            x: 68
                            height: 60
                            active: handleSample.index === 2
                        }

                        Component.onCompleted: if (index === 1) gallery.handleSample = handleSample
                    }
                }
            }
        }

        GallerySection {
            title: "Празни места и украса"

            Row {
                spacing: 14

                EmptyState {
                    width: 262
                    icon: "leaderboard"
                    title: "Още няма класиране"
                    subtitle: "Ще се появи, щом методът изпрати първата КЛАСАЦИЯ."
                }

                EmptyState {
                    width: 262
                    icon: "hourglass_empty"
                    title: "Агентът още не е стигнал до тази стъпка"
                }
            }

            Row {
                spacing: 24

                Item {
                    width: 250
                    height: 90

                    DashedRect {
                        anchors.fill: parent
                        radius: 14
                        fill: Qt.rgba(1, 1, 1, 0.55)
                        dash: [3, 2.5]
                    }

                    UiText {
                        x: 14
                        y: 10
                        text: "Етап 1 · Генериране"
                        size: 11.5
                        weight: Font.DemiBold
                        color: Theme.muted
                    }
                }

                Item {
                    width: 160
                    height: 90

                    Rectangle {
                        id: node
                        anchors.centerIn: parent
                        width: 130
                        height: 48
                        radius: 10
                        color: Theme.surface
                        border.width: 1
                        border.color: Theme.primaryBorder

                        PulseRing {
                            id: pulse
                            z: -1
                        }

                        UiText {
                            anchors.centerIn: parent
                            text: "Генератор"
                            weight: Font.DemiBold
                        }
                    }
                }
            }
        }

        GallerySection {
            title: "Файлове · FileChip"

            Flow {
                width: parent.width
                spacing: 8

                FileChip { file: ({ name: "опит-2024.csv", sizeText: "18 KB", path: "/home/ана/опит-2024.csv", url: "file:///home/ана/опит-2024.csv" }) }
                FileChip { removable: true; file: ({ name: "статия.pdf", sizeText: "1,2 MB", path: "/home/ана/статия.pdf" }) }
                FileChip { file: ({ name: "стар-протокол.docx", sizeText: "40 KB", path: "/home/ана/стар-протокол.docx", exists: false }) }
                GallerySample {
                    id: chipHover
                    caption: "показалец"
                    FileChip { removable: true; file: ({ name: "бележки.md", sizeText: "3 KB", path: "/home/ана/бележки.md" }) }
                }
                FileChip {
                    objectName: "longChip"
                    removable: true
                    file: ({ name: "много-дълго-име-на-приложен-файл-с-резултати-от-опита-2024.xlsx", sizeText: "2,4 MB", path: "/x" })
                }
            }
        }

        GallerySection {
            title: "Математически текст · MathText"

            MathText {
                width: parent.width
                source: "Нека **енергията** е $E = mc^2$, а моделът е описан в [статията](https://example.org).\n\n$$\\int_0^1 x^2\\,dx = \\frac{1}{3}$$\n\n- първо твърдение с $\\alpha \\le \\beta$\n- второ, с `код`"
            }

            MathText {
                id: selectedText
                width: parent.width
                size: 15
                color: Theme.text
                source: "Избраният текст остава маркиран, докато менюто е отворено: $\\sqrt{x_1^2 + x_2^2}$."
            }
        }
    }
}
