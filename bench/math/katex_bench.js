// Times katex.renderToString on every formula of a corpus (one per line) and
// prints the median time per formula in microseconds as JSON.
const fs = require('fs');
const katex = require('katex');

const [corpusPath, repsArg] = process.argv.slice(2);
const reps = Number(repsArg || 20);
const formulas = fs.readFileSync(corpusPath, 'utf8').split('\n').filter((l) => l.trim() !== '');
const render = (tex) => katex.renderToString(tex, { throwOnError: false, displayMode: false });

for (const tex of formulas) render(tex); // warm-up, as for our own run
const perFormula = formulas.map((tex) => {
  const start = process.hrtime.bigint();
  for (let i = 0; i < reps; ++i) render(tex);
  return Number(process.hrtime.bigint() - start) / 1000 / reps;
});
perFormula.sort((a, b) => a - b);
const median = perFormula[Math.floor(perFormula.length / 2)];
console.log(JSON.stringify({ formulas: formulas.length, medianUs: median, version: katex.version }));
