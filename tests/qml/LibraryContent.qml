import QtQuick
import Velmora

// The built-in methods as they describe themselves: name, description and
// what their ranking is ordered by, read from the scripts of the library; and
// results maps in the shape the session controller gives a scripted run, with
// a method's own measure, unit and candidates that read as its real ones do.
QtObject {
    // {id, name, description, field, unit} of every built-in method, in the
    // library's order; field and unit are empty for a method without ranking.
    readonly property var methods: {
        const list = []
        for (const block of ScriptStore.methods) {
            for (const info of block.scripts) {
                if (!info.builtin)
                    continue
                const ranking = rankingOf(ScriptStore.text(info.id))
                list.push({ id: info.id, name: info.name, description: info.description,
                            field: ranking.field, unit: ranking.unit })
            }
        }
        return list
    }

    // The units of every ranking in the library, each once.
    readonly property var units: {
        const seen = []
        for (const m of methods)
            if (m.unit !== "" && seen.indexOf(m.unit) < 0)
                seen.push(m.unit)
        return seen
    }

    // Candidates of four methods as their runs name them: ideas, actions,
    // hypotheses learnt from data and versions of a rule, with their values.
    readonly property var candidates: ({
        "CodeScientist": [
            ["И4", "Самопроверка на кода с единични тестове, написани от модела преди всяко пускане на експеримента", 26],
            ["И1", "Ранно спиране на експериментите, чиито междинни резултати не надхвърлят базовия модел", 24],
            ["И7", "Сравнение на три стратегии за подбор на литература по цитирания, по новост и по случаен избор", 23],
            ["И2", "Планиране_на_експериментите_по_оставащия_бюджет_от_заявки_към_модела", 21],
            ["И5", "Кратки експерименти", 17]
        ],
        "DeLLMa": [
            ["Д2", "Отлагане на монтажа на въздуходувките до доставката на резервните части от втория доставчик", 1.42],
            ["Д1", "Наемане на втора бригада за аерационните басейни през зимните месеци", 0.87],
            ["Д4", "Пускане на едната линия на биологичното стъпало като пилотен модул", -0.35],
            ["Д3", "Без промяна в графика", -1.94]
        ],
        "HypoGeniC": [
            ["Х3", "Закъснението расте, когато доставката на оборудването е след бетонирането на основите на утаителите", 0.81],
            ["Х1", "Обекти с договор за проектиране и строителство закъсняват по-малко от обекти с отделен проект", 0.74],
            ["Х5", "Зимният пуск на биологичното стъпало удължава срока средно с шест седмици", 0.7],
            ["Х2", "Ефект на $\\alpha^2$ върху $\\sqrt 2$ пъти по-дълъг срок за доставка", 0.62]
        ],
        "Проба: код от модела": [
            ["В9", "Най-късен старт, после най-дълга верига от наследници, с наказание $0{,}5$ за претоварен ресурс", 0.91],
            ["В4", "Претеглена сума от резерва, броя наследници и натоварването на ресурса", 0.86],
            ["В7", "Обратен подход: първо дейностите с най-много ресурс", 0.79],
            ["начална", "началната версия на задачата", 0.64]
        ]
    })

    // The measure and the unit of a script's last КЛАСАЦИЯ statement.
    function rankingOf(text) {
        const statement = /КЛАСАЦИЯ[\s\S]*?;\s*„([^“]*)“;\s*„([^“]*)“[ \t]*(?:\n|$)/g
        let field = ""
        let unit = ""
        for (let m = statement.exec(text); m; m = statement.exec(text)) {
            field = m[1]
            unit = m[2]
        }
        return { field: field, unit: unit }
    }

    function method(name) {
        return methods.find(m => m.name === name)
    }

    function decimal(value) {
        return String(Math.round(value * 100) / 100).replace(".", ",").replace("-", "−")
    }

    // A scripted results map with `rows` [id, title, value] best first.
    function results(field, unit, rows, round) {
        const ranked = rows.map((r, i) => ({
            id: r[0], title: r[1], rank: i + 1, elo: r[2], score: "", verdict: "", verdictLabel: "",
            status: "reviewed", statusLabel: "", wins: 0, matches: 0, origin: "", scientist: false, fresh: false }))
        const tiles = [{ k: "Кандидати", v: ranked.length }]
        if (ranked.length > 0)
            tiles.push({ k: "Водещ · " + (unit !== "" ? unit : field), v: decimal(ranked[0].elo) })
        if (round > 0)
            tiles.push({ k: "Кръг", v: round + " / 5" })
        return { rows: ranked, dropped: [], reviewed: 0, cycle: round, matches: 0, hasOverview: true,
                 overviewTitle: "Отчет след кръг " + round, overviewSub: "Документ на метода", running: true,
                 scripted: true, tiles: tiles, measure: field, unit: unit,
                 cycleLabel: round > 0 ? "Кръг " + round : "", demo: false }
    }

    // The results of one of the four methods above, with its own unit.
    function methodResults(name) {
        const m = method(name)
        return results(m.field, m.unit, candidates[name], 3)
    }
}
