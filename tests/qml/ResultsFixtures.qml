import QtQuick

// Results maps and reader maps in the shapes the session controller gives
// them: a built-in session after its second cycle, the demo session after
// the tournament, and a scripted method that evolves a function. The texts
// follow the demo scenario's research on the delays of a waste-water plant.
QtObject {
    function row(id, title, rank, elo, extra) {
        const base = { id: id, title: title, rank: rank, elo: elo, score: "", verdict: "", verdictLabel: "",
                       status: "reviewed", statusLabel: "рецензирана", wins: 0, matches: 0,
                       origin: "генериране", scientist: false, fresh: false }
        return Object.assign(base, extra || {})
    }

    readonly property var accepted: ({ verdict: "accept", verdictLabel: "приета" })
    readonly property var revise: ({ verdict: "revise", verdictLabel: "за доработка" })
    readonly property var rejected: ({ verdict: "reject", verdictLabel: "отхвърлена" })

    // Built-in session, cycle 2: seven ranked, one merged and one rejected.
    readonly property var builtinRows: [
        row("H9", "Ранен пуск на биостъпалото като пилотен модул", 1, 1284,
            Object.assign({ score: "8.2", wins: 5, matches: 6, origin: "от учения", scientist: true }, accepted)),
        row("H1", "Буфер по срокове на доставка на оборудването с дълъг срок", 2, 1251,
            Object.assign({ score: "7.8", wins: 4, matches: 6 }, accepted)),
        row("H10", "Засаждане на пилотната линия с утайка от действаща ПСОВ: $\\mu_{\\max}$ се достига за 3–4 седмици", 3, 1236,
            Object.assign({ score: "7.4", wins: 3, matches: 5, origin: "еволюция · combination", fresh: true }, revise)),
        row("H5", "Сглобяеми елементи за **утаителите** вместо монолитен бетон", 4, 1219,
            Object.assign({ score: "6.9", wins: 3, matches: 6 }, accepted)),
        row("H12", "Пилотна линия с 24-часова проба вместо 72-часова", 5, 1198,
            { status: "new", statusLabel: "чака рецензия", wins: 1, matches: 2,
              origin: "еволюция · simplification", fresh: true }),
        row("H4", "Паралелно изпълнение на утаителите и аерационните басейни", 6, 1196,
            Object.assign({ score: "6.1", wins: 2, matches: 6 }, revise)),
        row("H2", "Обща буферна зона в края на графика", 7, 1172,
            Object.assign({ score: "5.8", wins: 1, matches: 6 }, rejected))
    ]
    readonly property var builtinDropped: [
        row("H7", "Биологичното стъпало се пуска преди механичното", 0, 1208,
            Object.assign({ status: "merged", statusLabel: "слята", score: "7.1", wins: 2, matches: 3 }, accepted)),
        row("H6", "Замяна на въздуходувките с налично оборудване", 0, 1150,
            Object.assign({ status: "rejected", statusLabel: "отхвърлена", score: "3.9", wins: 0, matches: 2 }, rejected))
    ]
    readonly property var builtinResults: ({
        rows: builtinRows, dropped: builtinDropped, reviewed: 6, cycle: 2, matches: 21, hasOverview: true,
        running: false, sessionId: "5f0c7e1a-2b1d-4c55-9d0e-2f4f1f0e9a11", runStatus: "review", demo: false
    })

    function game(opponent, opponentTitle, won, debate, cycle, rationale) {
        return { opponent: opponent, opponentTitle: opponentTitle, won: won, debate: debate, cycle: cycle,
                 rationale: rationale }
    }

    readonly property var h9: Object.assign({}, builtinRows[0], {
        direction: "Пускане на биологичното стъпало",
        statement: "Ако едната от двете линии на биологичното стъпало се пусне като пилотен модул още докато "
            + "се довършва механичното стъпало, установяването на нитрификацията (обикновено 6–10 седмици) "
            + "излиза от критичния път и закъснението спрямо договорния срок намалява с $15$–$25\\,\\%$.",
        rationale: "Пускането на биологичното стъпало е последната дейност по графика и зависи изцяло от "
            + "растежа на нитрифициращите бактерии. Скоростта им на растеж следва уравнението на Моно:\n\n"
            + "$$\\mu = \\mu_{\\max}\\,\\frac{S}{K_S + S} - b$$\n\n"
            + "където $S$ е концентрацията на амониев азот, а $b$ е скоростта на отмиране. При $T < 12\\,^{\\circ}\\mathrm{C}$ "
            + "$\\mu_{\\max}$ пада наполовина, затова пускът през зимата удължава срока най-много.\n\n"
            + "Три наблюдения от литературата подкрепят мярката:\n\n"
            + "1. Пилотните модули на действащи пречиствателни станции установяват нитрификацията за 4–6 седмици.\n"
            + "2. Едната линия може да работи с половината от проектния дебит без промяна в технологичната схема.\n"
            + "3. Приемателната 72-часова проба се прави на цялата станция, а не на всяка линия поотделно.",
        test: "- Сравнете по линейния график на два завършени обекта датата на пуска на биостъпалото с датата на "
            + "акта за установяване на годността.\n"
            + "- Пуснете едната линия с утайка от съседна ПСОВ и измервайте $\\mathrm{NH_4^+}$ на изхода всеки ден.\n"
            + "- Приемете мярката, ако нитрификацията се установи за **под 5 седмици**.",
        effect: "Срокът се скъсява с времето, през което нитрификацията се установява паралелно с останалите "
            + "дейности: $\\Delta T \\approx t_{\\mathrm{нитр}} - t_{\\mathrm{мех}}$, тоест 4–7 седмици при "
            + "договорен срок от 26 месеца.",
        assumptions: [
            "Едната линия може да работи самостоятелно, без промяна в проекта.",
            "Механичното стъпало е готово достатъчно рано, за да подава отпадъчна вода.",
            "Инженерът по договора приема пилотния пуск като част от 72-часовата проба."
        ],
        review: "**Силни страни.** Мярката не засяга одобрения проект и не изисква допълнителни средства; "
            + "ефектът е изразен в седмици по критичния път.\n\n"
            + "**Слабости.**\n\n"
            + "- Не е оценено дали временното захранване на едната линия е съществено отклонение по чл. 154 ЗУТ.\n"
            + "- Зимният пуск може да изяде половината от ефекта; нужен е вариант с подгряване или засаждане.\n\n"
            + "Препоръка: приема се, с проверка на сезона на пуска.",
        similarWorks: 23,
        cycleBorn: 1,
        losses: 1,
        parents: [],
        evidence: [
            { id: "W2914753119", title: "Start-up of nitrifying activated sludge reactors: seeding strategies and time to steady state",
              authors: "M. Henze, P. Harremoës, J. la Cour Jansen и др.", year: 2019, cited: 214,
              url: "https://doi.org/10.2166/wst.2019.112", oa: true, pdf: true },
            { id: "W3021887452", title: "Schedule buffers for long-lead equipment in water infrastructure projects",
              authors: "L. Koskela, G. Ballard", year: 2021, cited: 57,
              url: "https://openalex.org/W3021887452", oa: false, pdf: false },
            { id: "W4210044981", title: "Temperature effects on nitrification kinetics in full-scale plants",
              authors: "Y. Chen", year: 2022, cited: 31, url: "https://example.org/nitrification.pdf", oa: true, pdf: false },
            { id: "W1998002210", title: "Commissioning municipal wastewater treatment plants in stages",
              authors: "", year: 0, cited: 8, url: "", oa: false, pdf: false }
        ],
        games: [
            game("H1", "Буфер по срокове на доставка на оборудването с дълъг срок", true, true, 2,
                 "Дебатът показа, че H9 действа върху последната дейност по графика, а H1 само намалява риска "
                 + "от закъснели доставки; очакваният ефект на H9 е по-голям ($4$–$7$ срещу $2$–$3$ седмици)."),
            game("H10", "Засаждане на пилотната линия с утайка от действаща ПСОВ", true, false, 2,
                 "H10 е стъпка вътре в H9 и без нея не носи ефект."),
            game("H5", "Сглобяеми елементи за **утаителите**", false, false, 2,
                 "Сглобяемите елементи скъсяват строителството на утаителите, което е на критичния път по-рано."),
            game("H4", "Паралелно изпълнение на утаителите и аерационните басейни", true, false, 1, ""),
            game("H2", "Обща буферна зона в края на графика", true, false, 1,
                 "Общият буфер не скъсява срока, а само го прикрива."),
            game("H1", "Буфер по срокове на доставка на оборудването с дълъг срок", true, false, 1,
                 "По-малко зависи от външни доставчици.")
        ],
        demo: false
    })

    readonly property var h10: Object.assign({}, builtinRows[2], {
        direction: "Пускане на биологичното стъпало",
        statement: "Засаждането на пилотната линия с активна утайка от действаща ПСОВ скъсява установяването на "
            + "нитрификацията от 6–10 на 3–4 седмици.",
        rationale: "Засадената утайка носи готова популация нитрификатори, така че растежът започва от "
            + "$X_0 \\gg 0$ вместо от следи.",
        test: "", effect: "", assumptions: [], review: "", similarWorks: -1, cycleBorn: 2, losses: 2,
        parents: [{ id: "H9", title: "Ранен пуск на биостъпалото като пилотен модул" },
                  { id: "H3", title: "" }],
        evidence: [],
        games: [game("H9", "Ранен пуск на биостъпалото като пилотен модул", false, false, 2, "")],
        demo: false
    })

    readonly property var builtinEntries: ({ H9: h9, H10: h10 })

    readonly property string builtinOverview: "## Обобщение\n\n"
        + "Целта е закъснението при изграждане на ПСОВ да намалее с поне $15\\,\\%$, без промяна на одобрения "
        + "проект и на стойността на договора. След два цикъла турнирът подрежда начело три мерки, които действат "
        + "върху различни части на критичния път.\n\n"
        + "## Specific Aims\n\n"
        + "### Aim 1 · Ранен пуск на биостъпалото като пилотен модул (H9)\n\n"
        + "Едната линия на биологичното стъпало се пуска, докато механичното се довършва. Очакван резултат: "
        + "биологичният пуск излиза от критичния път и закъснението намалява с 15–25 %.\n\n"
        + "### Aim 2 · Буфери пред монтажа на оборудването с дълъг срок (H1)\n\n"
        + "Въздуходувките, решетките и центрофугите се доставят за 16–26 седмици. Поръчка веднага след "
        + "одобрението и буфер пред монтажа поемат закъсненията на доставчиците:\n\n"
        + "- въздуходувки: буфер **4 седмици**;\n"
        + "- решетки и пясъкоуловители: буфер **2 седмици**;\n"
        + "- центрофуги за утайката: буфер **3 седмици**, с уговорка за частична доставка.\n\n"
        + "### Aim 3 · Засаждане на пилотната линия (H10)\n\n"
        + "Нитрификацията се установява за 3–4 седмици вместо за 6–10. Времето до установяване при засаждане "
        + "с начална концентрация $X_0$ е приблизително\n\n"
        + "$$t \\approx \\frac{1}{\\mu_{\\max} - b}\\,\\ln\\frac{X_{\\mathrm{цел}}}{X_0}$$\n\n"
        + "## Значение\n\n"
        + "Трите мерки заедно скъсяват срока с 6–11 седмици. Нито една не изисква анекс към договора, а "
        + "първите две могат да се проверят по графиците на вече завършени обекти.\n\n"
        + "## Подход\n\n"
        + "1. Проверка на H1 по графика на реален обект: доставките по линейния график срещу фактическите дати.\n"
        + "2. Пилотна линия за H9 и H10 за около 6 седмици:\n"
        + "   - засаждане с утайка от съседна ПСОВ;\n"
        + "   - ежедневно измерване на $\\mathrm{NH_4^+}$ и $\\mathrm{NO_3^-}$ на изхода;\n"
        + "   - 72-часова проба след установяването.\n"
        + "3. Оценка на ефекта в дни по критичния път и решение за следващия обект.\n\n"
        + "Контакти: инженерът по договора и ръководителят на пречиствателната станция."

    // The demo session after the tournament: the scenario's recorded ranking.
    readonly property var demoRows: [
        row("H9", "Ранен пуск на биостъпалото като пилотен модул", 1, 1284,
            { statusLabel: "", wins: 5, origin: "от учения", scientist: true }),
        row("H1", "Буфер по срокове на доставка", 2, 1251, { statusLabel: "", wins: 4 }),
        row("H5", "Сглобяеми елементи за утаителите", 3, 1219, { statusLabel: "", wins: 3 }),
        row("H4", "Паралелно изпълнение", 4, 1196, { statusLabel: "", wins: 2 }),
        row("H2", "Обща буферна зона", 5, 1172, { statusLabel: "", wins: 1 })
    ]
    readonly property var demoResults: ({
        rows: demoRows, dropped: [], reviewed: 5, cycle: 1, matches: 40, hasOverview: false, running: false,
        sessionId: "demo", runStatus: "review", demo: true
    })
    readonly property var demoEntries: ({
        H9: Object.assign({}, demoRows[0], {
            statement: "Примерното изследване е симулация: пълните текстове на хипотезите се появяват при истинско изследване.",
            demo: true })
    })

    // A scripted method that evolves a priority rule for a resource-constrained schedule.
    function candidate(id, title, rank, elo) {
        return row(id, title, rank, elo, { statusLabel: "", origin: "" })
    }

    readonly property var scriptedRows: [
        candidate("К7", "Резерв и верига от наследници с наказание за претоварен ресурс", 1, 0.88),
        candidate("К5", "Най-късен старт, после най-дълга верига", 2, 0.84),
        candidate("К3", "Претеглена сума от три признака на дейността", 3, 0.81),
        candidate("К6", "Обратен подход: първо дейностите с най-много ресурс", 4, 0.77),
        candidate("К2", "Най-малък резерв", 5, 0.7),
        candidate("К1", "Начална версия: по реда на входа", 6, 0.64)
    ]
    readonly property var scriptedResults: ({
        rows: scriptedRows, dropped: [], reviewed: 0, cycle: 3, matches: 0, hasOverview: true, running: true,
        scripted: true, measure: "оценка", unit: "", cycleLabel: "Кръг 3",
        overviewTitle: "Отчет след кръг 3", overviewSub: "Документ на метода",
        tiles: [{ k: "Кандидати", v: 6 }, { k: "Водещ · оценка", v: "0,88" }, { k: "Кръг", v: "3 / 5" }],
        sessionId: "9a7e55d2-0c3b-4d4e-8f5a-6b1e2c3d4f50", runStatus: "running", demo: false
    })

    readonly property string k7Code: "# Дейност без резерв идва първа; иначе тежи веригата след нея,\n"
        + "# а претовареният ресурс я отлага.\n"
        + "ФУНКЦИЯ приоритет(дейност; график)\n"
        + "  резерв = дейност.късен_старт - график.сега\n"
        + "  АКО резерв <= 0\n"
        + "    ВЪРНИ 1000 + дейност.наследници\n"
        + "  КРАЙ\n"
        + "  натоварване = дейност.ресурс / МАКС(график.наличен; 1)\n"
        + "  ВЪРНИ 2 * дейност.наследници - резерв - 0,5 * натоварване\n"
        + "КРАЙ"

    readonly property var k7: Object.assign({}, scriptedRows[0], {
        demo: false, scripted: true, measure: "Оценка",
        code: k7Code,
        facts: [{ k: "Остров", v: "2" }, { k: "Кръг", v: "3" }, { k: "Редове", v: "10" },
                { k: "Родители", v: "К3, К5" }],
        statement: "Дейност, чийто късен старт вече е настъпил, се пуска веднага. Сред останалите първа е тази "
            + "с най-дълга верига от наследници, а претоварен ресурс я отлага с $0{,}5$ точки за всяка "
            + "единица над наличното.",
        statementLabel: "Идея",
        sections: [
            { heading: "Оценки",
              text: "- обучение, вход 1: 0,91\n- обучение, вход 2: 0,86\n- обучение, вход 3: 0,87\n- средно: 0,88" },
            { heading: "Бележка на модела",
              text: "Правилото съчетава двата най-добри признака от К3 и К5. Теглото $0{,}5$ е избрано така, "
                  + "че претоварването да не надделява над резерва." }
        ],
        evidence: [
            { id: "W2140120333", title: "Priority rules for the resource-constrained project scheduling problem",
              authors: "R. Kolisch, S. Hartmann", year: 1999, cited: 1240, url: "10.1007/978-1-4615-5533-9_7",
              oa: false, pdf: false }
        ]
    })

    readonly property var scriptedEntries: ({ "К7": k7 })

    readonly property string scriptedOverview: "## Кръг 3 от 5\n\n"
        + "Най-добрата версия досега е **К7** с оценка 0,88 на входовете за обучение (началната версия: 0,64).\n\n"
        + "- годни от първия път: 11 от 15 версии;\n"
        + "- след поправка: 3;\n"
        + "- отпаднали: 1, заради деление на нула при празен ресурс.\n\n"
        + "Следващият кръг настройва теглата на К7 и търси признак, който досегашните версии не използват."
}
