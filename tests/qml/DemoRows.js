.pragma library

// Rows of the example session at one of its steps, made from the scenario the
// way the session views make them, for the diagram's tests and pictures.

function fixed(n) {
    return (Math.round(n * 10) / 10).toFixed(1)
}

function anchor(box, side) {
    const parts = side.split(":")
    const f = parts.length > 1 ? Number(parts[1]) : 0.5
    switch (parts[0]) {
    case "r": return {x: box.x + box.w, y: box.y + f * box.h, horizontal: true}
    case "l": return {x: box.x, y: box.y + f * box.h, horizontal: true}
    case "t": return {x: box.x + f * box.w, y: box.y, horizontal: false}
    default: return {x: box.x + f * box.w, y: box.y + box.h, horizontal: false}
    }
}

// {path, lx, ly, labelStart, endX, endY, endAngle} of a route between anchors.
function route(s, e) {
    let path, lx, ly, x0 = s.x, y0 = s.y, labelStart = false
    if (s.horizontal && e.horizontal) {
        lx = (s.x + e.x) / 2
        ly = (s.y + e.y) / 2 - 5
        if (Math.abs(s.y - e.y) < 1) {
            path = "M" + fixed(s.x) + " " + fixed(s.y) + " L" + fixed(e.x) + " " + fixed(e.y)
        } else {
            const mx = (s.x + e.x) / 2
            path = "M" + fixed(s.x) + " " + fixed(s.y) + " H" + fixed(mx) + " V" + fixed(e.y) + " H" + fixed(e.x)
            x0 = mx
            y0 = e.y
        }
    } else if (s.horizontal) {
        path = "M" + fixed(s.x) + " " + fixed(s.y) + " H" + fixed(e.x) + " V" + fixed(e.y)
        lx = e.x
        ly = s.y - 5
        x0 = e.x
    } else if (e.horizontal) {
        path = "M" + fixed(s.x) + " " + fixed(s.y) + " V" + fixed(e.y) + " H" + fixed(e.x)
        lx = s.x
        ly = e.y - 5
        y0 = e.y
    } else if (Math.abs(s.x - e.x) < 1) {
        path = "M" + fixed(s.x) + " " + fixed(s.y) + " L" + fixed(e.x) + " " + fixed(e.y)
        lx = (s.x + e.x) / 2 + 8
        ly = (s.y + e.y) / 2 - 5
        labelStart = true
    } else {
        const my = (s.y + e.y) / 2
        path = "M" + fixed(s.x) + " " + fixed(s.y) + " V" + fixed(my) + " H" + fixed(e.x) + " V" + fixed(e.y)
        lx = (s.x + e.x) / 2
        ly = my - 5
        x0 = e.x
        y0 = my
    }
    return {path: path, lx: lx, ly: ly, labelStart: labelStart, endX: e.x, endY: e.y,
            endAngle: Math.atan2(e.y - y0, e.x - x0) * 180 / Math.PI}
}

function item(raw) {
    return {t: raw.t, sub: raw.sub ?? "", lvl: raw.lvl ?? 0, bold: raw.w === 1, cut: raw.cut === 1,
            tag: raw.tag ?? "", tone: raw.tone ?? "muted", val: raw.val ?? "", url: ""}
}

function clock(step) {
    const minutes = 612 + 2 * step
    const two = n => (n < 10 ? "0" : "") + n
    return two(Math.floor(minutes / 60)) + ":" + two(minutes % 60)
}

// Everything the diagram and the detail panel read, with `step` the index of
// the scenario step shown and `pinned` the node the scientist holds ("" for
// none).
function at(scenario, step, pinned) {
    const steps = scenario.steps
    const last = step >= steps.length - 1
    const active = last ? "" : steps[step].node
    const visits = {scientist: true}
    const badges = {}
    for (let i = 0; i <= step; ++i) {
        if (!last && i === step)
            continue
        visits[steps[i].node] = true
        if (steps[i].badge)
            badges[steps[i].node] = steps[i].badge
    }
    badges.scientist = "1 цел"
    const detailNode = pinned || active || "goal"
    const previous = step > 0 ? steps[step - 1].node : "scientist"
    const byId = {}
    const nodes = scenario.nodes.map(n => {
        byId[n.id] = n
        const phase = n.id === active ? "active" : visits[n.id] ? "done" : "idle"
        return {nodeId: n.id, nx: n.x, ny: n.y, w: n.w, h: n.h, icon: n.icon, title: n.title, sub: n.sub ?? "",
                lines: n.lines ?? "", kind: n.kind ?? "agent", tot: n.tot ?? "", totOutline: n.totOutline === true,
                phase: phase, selected: n.id === detailNode,
                badge: n.id === active ? "работи…" : badges[n.id] ?? ""}
    })
    const boxes = Object.assign({frame: {x: 200, y: 140, w: 940, h: 410}}, byId)
    const edges = scenario.edges.map(e => {
        const s = anchor(boxes[e.a], e.sa), t = anchor(boxes[e.b], e.sb)
        const r = route(s, t)
        r.label = e.label
        // As the session rows do: a label longer than its short level arrow
        // stands above the two cards.
        if (e.label && s.horizontal && t.horizontal && Math.abs(s.y - t.y) < 1
                && Math.abs(t.x - s.x) < 8 + 6.4 * e.label.length + 16)
            r.ly = Math.min(boxes[e.a].y, boxes[e.b].y) - 6
        r.dashed = e.dashed
        r.hot = active !== "" && e.b === active && (e.a === previous || (e.b === "evol" && e.a === "rank"))
        return r
    })

    const node = byId[detailNode]
    const working = detailNode === active
    const visited = visits[detailNode] === true
    const raw = working || visited ? scenario.details[detailNode] ?? {} : {}
    const metrics = raw.metrics ?? []
    const sections = (raw.sections ?? []).map(s => ({h: s.h ?? "", note: s.note ?? "", items: s.items.map(item)}))
    const detail = {
        nodeId: detailNode, icon: node.icon, title: node.title + (node.tot ? " · " + node.tot : ""),
        state: working ? "active" : visited ? "done" : "idle",
        status: working ? "Агентът работи тук"
                        : visited ? "Изпълнен · " + (badges[detailNode] || "готово") : "Не е изпълнен",
        empty: metrics.length === 0 && sections.length === 0, metrics: metrics, sections: sections
    }
    const first = steps.findIndex(s => s.node === detailNode)
    let texts = working || visited ? scenario.answers[detailNode] ?? [] : []
    if (working && !visited)
        texts = texts.slice(0, 1)
    const answers = texts.map((text, k) => ({label: "Отговор " + (k + 1), time: clock(first + k), text: text}))

    const title = active !== "" ? byId[active].title : ""
    return {
        nodes: nodes, edges: edges, detail: detail, answers: answers, activeNode: active, detailNode: detailNode,
        stepLabel: last ? "Цикъл 1 · завършен" : "Стъпка " + (step + 1) + " / " + steps.length + " · " + title,
        progress: last ? 100 : Math.round(step / steps.length * 100),
        stages: [{name: "frame", title: "Асинхронни работници · пускат се отново и отново",
                  x: 200, y: 140, w: 940, h: 410, depth: 0}]
    }
}

// A polyline edge row of a scripted method through the given points.
function polyline(from, to, points, kind, label, labelAt) {
    const path = points.map((p, i) => (i === 0 ? "M" : "L") + fixed(p[0]) + " " + fixed(p[1])).join(" ")
    const end = points[points.length - 1]
    const before = points[points.length - 2]
    return {from: from, to: to, path: path, dashed: kind === "КРИТИКА" || kind === "ДАННИ" || kind === "ПО ИЗБОР",
            label: label ?? "", lx: labelAt ? labelAt[0] : 0, ly: labelAt ? labelAt[1] : 0, labelStart: false,
            endX: end[0], endY: end[1], endAngle: Math.atan2(end[1] - before[1], end[0] - before[0]) * 180 / Math.PI,
            hot: false}
}

// A scripted session in the middle of its run: a tall schema of two stages
// with a node of every kind, the tournament working, and its detail with a
// table and links (one of them of a scheme that must never open).
function scripted() {
    const card = (id, x, y, h, title, lines, kind, icon, phase, badge) => ({
        nodeId: id, nx: x, ny: y, w: 280, h: h, icon: icon, title: title, sub: "", lines: lines, kind: kind,
        tot: "", totOutline: false, phase: phase, selected: id === "турнир", badge: badge ?? ""})
    const nodes = [
        card("учен", 40, 64, 56, "Учен", "", "human", "person", "done"),
        card("търсене", 400, 64, 74, "Търсене в OpenAlex", "Намира сходни трудове по целта", "store",
             "menu_book", "done", "18 труда"),
        card("идеи", 40, 200, 92, "Генериране на идеи",
             "Пет кандидата на кръг, всеки с обосновка и начин за проверка", "agent", "smart_toy", "done",
             "5 идеи"),
        card("данни", 400, 200, 56, "Таблица с измервания", "", "store", "database", "idle"),
        card("рецензия", 40, 420, 74, "Рецензент", "Оценява новост и проверимост", "agent", "smart_toy",
             "done"),
        card("турнир", 400, 420, 91, "Турнир по Elo между кандидатите в кръга", "Двойки по близост на идеите",
             "agent", "leaderboard", "active", "работи…"),
        card("опит", 40, 600, 74, "Пилотен опит", "Изпълнява прототип върху данните", "ext", "science", "idle"),
        card("доклад", 220, 1040, 74, "Доклад", "Документ и класация", "out", "description", "idle")
    ]
    const edges = [
        polyline("учен", "търсене", [[320, 92], [400, 92]], "ПОТОК", "цел", [360, 87]),
        polyline("търсене", "идеи", [[540, 138], [540, 170], [180, 170], [180, 200]], "ПОТОК", "трудове",
                 [360, 165]),
        polyline("данни", "опит", [[540, 256], [540, 330], [720 - 20, 330], [700, 637], [320, 637]], "ДАННИ"),
        polyline("идеи", "рецензия", [[180, 292], [180, 420]], "ПОТОК"),
        polyline("рецензия", "турнир", [[320, 457], [400, 457]], "ПОТОК", "оценки", [360, 452]),
        polyline("турнир", "идеи", [[540, 420], [540, 360], [250, 360], [250, 292]], "ЦИКЪЛ", "нов кръг",
                 [395, 355]),
        polyline("опит", "доклад", [[180, 674], [180, 1077], [220, 1077]], "ПО ИЗБОР"),
        polyline("турнир", "доклад", [[540, 511], [540, 1000], [360, 1000], [360, 1040]], "ПОТОК", "класация",
                 [450, 995])
    ]
    edges[4].hot = true
    const detail = {
        nodeId: "турнир", icon: "leaderboard", title: "Турнир по Elo между кандидатите в кръга", state: "active",
        status: "Агентът работи тук", empty: false,
        metrics: [{k: "Мачове", v: "24"}, {k: "Кръг", v: "2 / 3"}],
        sections: [
            {h: "Класиране", note: "след кръг 2", items: [],
             table: {columns: ["Кандидат", "Elo", "Победи"],
                     rows: [["Ранен пуск на биостъпалото като пилотен модул", 1284, 5],
                            ["Буфер по срокове на доставка", 1251, 4],
                            ["Сглобяеми елементи за утаителите", 1219.5, 3]]}},
            {h: "Източници", note: "", items: [
                 {t: "Critical chain buffers in construction projects", sub: "статия в списание, 2020", lvl: 0,
                  bold: false, cut: false, tag: "PDF", tone: "ok", val: "", url: "https://example.org/ccpm.pdf",
                  icon: "download"},
                 {t: "Препратка с непозволена схема", sub: "не бива да се отваря", lvl: 1, bold: false, cut: false,
                  tag: "", tone: "muted", val: "", url: "javascript:alert(1)"},
                 {t: "Отпаднал кандидат", sub: "", lvl: 2, bold: true, cut: true, tag: "отрязан", tone: "cut",
                  val: "1102", url: ""}]},
            {h: "", note: "", items: []}
        ]
    }
    const answers = [
        {label: "Отговор 1", time: "14:02", text: "Кръг 2: **24 мача**. Води кандидат 1 с $R = 1284$."},
        {label: "Отговор 2", time: "14:05", text: "Очакван резултат на кандидат 2 срещу 1: $E = \\frac{1}{1 + 10^{(R_1 - R_2)/400}}$."}
    ]
    return {width: 720, height: 1140, methodName: "Турнир на идеи (Elo)", nodes: nodes, edges: edges,
            stages: [{name: "подготовка", title: "Подготовка", x: 20, y: 24, w: 680, h: 300, depth: 0},
                     {name: "оценка", title: "Оценка и турнир", x: 20, y: 384, w: 680, h: 330, depth: 0}],
            detail: detail, answers: answers, activeNode: "турнир", detailNode: "турнир",
            stepLabel: "Работи · Турнир по Elo между кандидатите в кръга", progress: 42}
}
