// One turn of KaTeX, in a fresh node process, as its users run it: renderToString
// of every formula of a corpus (one per line). Prints, as JSON, the median over
// the formulas of the first rendering and of the mean of `reps` later ones,
// in process CPU time and wall time (microseconds), and which formulas KaTeX
// could not read.
const fs = require('fs');
const crypto = require('crypto');
const katex = require('katex');

const [corpusPath, repsArg] = process.argv.slice(2);
const reps = Number(repsArg || 20);
const formulas = fs.readFileSync(corpusPath, 'utf8').split('\n').filter((l) => l.trim() !== '');
const render = (tex) => katex.renderToString(tex, { throwOnError: false, displayMode: false });

const cpuUs = () => {
  const u = process.cpuUsage();
  return u.user + u.system;
};
const wallUs = () => Number(process.hrtime.bigint()) / 1000;
const median = (values) => values.slice().sort((a, b) => a - b)[Math.floor(values.length / 2)];
// `check` looks at each formula's last result outside the timing, as ours does.
const perFormula = (count, check) => {
  const cpu = [];
  const wall = [];
  formulas.forEach((tex, index) => {
    const c0 = cpuUs();
    const w0 = wallUs();
    for (let i = 1; i < count; ++i) render(tex);
    const last = render(tex);
    cpu.push((cpuUs() - c0) / count);
    wall.push((wallUs() - w0) / count);
    check(index, last);
  });
  return { cpu: median(cpu), wall: median(wall) };
};

render('x'); // the module's start, as for our own turn
const failed = [];
const empty = [];
const first = perFormula(1, (i, html) => {
  if (html.includes('katex-error')) failed.push(i);
  if (!html.includes('class="katex-html"')) empty.push(i);
});
const warm = perFormula(reps, () => {});
const digest = crypto.createHash('sha1').update(formulas.join('\n')).digest('hex');
console.log(JSON.stringify({ formulas: formulas.length, digest, failed, empty, first, warm, version: katex.version }));
