.pragma library

// Session rows of a method's real schema (ScriptStore.schema) in the middle
// of a run: the cards before `active` done with a badge, the card at `active`
// working, the rest waiting; the arrow into the working card flows.
function at(schema, active, methodName) {
    const working = schema.nodes.length > 0 ? schema.nodes[Math.min(active, schema.nodes.length - 1)].nodeId : ""
    const nodes = schema.nodes.map((n, i) => Object.assign({}, n, {
        phase: n.nodeId === working ? "active" : i < active ? "done" : "idle",
        selected: false,
        badge: n.nodeId === working ? "работи…" : i < active ? (i + 2) + " идеи" : ""
    }))
    const edges = schema.edges.map(e => Object.assign({}, e, {hot: e.to === working}))
    return {nodes: nodes, edges: edges, stages: schema.stages, width: Math.max(320, schema.width),
            height: Math.max(200, schema.height), activeNode: working, methodName: methodName ?? "",
            stepLabel: "", progress: 40}
}
