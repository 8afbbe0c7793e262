// The makers' dashboard: reads the figures of the chosen days and mode from /api/dashboard and
// draws one chart per figure, each with its numbers in a table beneath.
'use strict';

// Each chart: the key of its rows in the figures, how a row is labelled, and its series.
const CHARTS = [
  { key: 'daily', title: 'Daily players and sessions', type: 'line', label: r => r.day,
    series: [['players', 'players'], ['sessions', 'sessions']] },
  { key: 'funnel', title: 'Funnel: players reaching each step', type: 'bar', label: r => r.step,
    series: [['players', 'players']] },
  { key: 'retention', title: 'Retention by install day', type: 'bar', label: r => r.install_day,
    series: [['installs', 'installs'], ['day1', 'back on day 1'], ['day7', 'back on day 7']] },
  { key: 'ads', title: 'Ads per format', type: 'bar', label: r => r.format,
    series: [['requests', 'requests'], ['fills', 'fills'], ['shows', 'shows'], ['rewards', 'rewards']] },
  { key: 'economy', title: 'Car purchases and coins', type: 'bar', label: r => r.day,
    series: [['purchases', 'cars bought'], ['coins_spent', 'coins spent'], ['coins_earned', 'coins earned']] },
  { key: 'levels', title: 'End states and destroyed cars per car and mode', type: 'bar',
    label: r => `car ${r.car}, mode ${r.mode}`,
    series: [['time_up', 'time up'], ['fuel_over', 'fuel over'], ['crash', 'crash end'], ['destroyed', 'destroyed']] },
  { key: 'sync', title: 'Design-data sync failures', type: 'bar', label: r => r.day,
    series: [['failures', 'failures'], ['syncs', 'syncs']] },
];

const COLOURS = ['#3366cc', '#dc3912', '#ff9900', '#109618', '#990099'];
const drawn = new Map();

function figure(chart) {
  let box = document.getElementById(`chart-${chart.key}`);
  if (box) return box;
  box = document.createElement('figure');
  box.id = `chart-${chart.key}`;
  box.dataset.chart = chart.key;
  box.innerHTML = `<figcaption>${chart.title}</figcaption><div class="plot"><canvas></canvas></div>` +
                  '<details><summary>numbers</summary><table></table></details>';
  document.getElementById('charts').appendChild(box);
  return box;
}

function fillTable(table, chart, rows) {
  const head = `<tr><th></th>${chart.series.map(([, name]) => `<th>${name}</th>`).join('')}</tr>`;
  const body = rows.map(r => `<tr><td>${chart.label(r)}</td>` +
                             chart.series.map(([field]) => `<td>${r[field] ?? 0}</td>`).join('') + '</tr>');
  table.innerHTML = head + body.join('');
}

function draw(chart, rows) {
  const box = figure(chart);
  fillTable(box.querySelector('table'), chart, rows);
  const data = {
    labels: rows.map(chart.label),
    datasets: chart.series.map(([field, name], i) => ({
      label: name, data: rows.map(r => r[field] ?? 0), backgroundColor: COLOURS[i], borderColor: COLOURS[i],
    })),
  };
  const old = drawn.get(chart.key);
  if (old) {
    old.data = data;
    old.update();
  } else {
    drawn.set(chart.key, new Chart(box.querySelector('canvas'), {
      type: chart.type, data, options: { animation: false, maintainAspectRatio: false },
    }));
  }
  box.dataset.rendered = drawn.get(chart.key).data.labels.length === rows.length ? 'yes' : 'no';
}

async function load() {
  const form = document.getElementById('filter');
  const query = new URLSearchParams(new FormData(form));
  for (const [k, v] of [...query]) if (!v) query.delete(k);
  const status = document.getElementById('status');
  try {
    // From the page's origin and path: a page opened as http://user:password@host/ would lend
    // its credentials to a relative address, which fetch refuses; the browser's login stays.
    const figuresUrl = new URL(`api/dashboard?${query}`, location.origin + location.pathname);
    const answer = await fetch(figuresUrl);
    const figures = await answer.json();
    if (!answer.ok) throw new Error(figures.error || answer.statusText);
    for (const chart of CHARTS) draw(chart, figures[chart.key] || []);
    status.textContent = `Updated ${new Date().toLocaleTimeString()}`;
    status.className = '';
    document.body.dataset.loaded = 'yes';
  } catch (e) {
    status.textContent = `The figures could not be read: ${e.message}`;
    status.className = 'error';
  }
}

// The filter starts from the page's address (?from=…&to=…&mode=…) and is kept there.
const form = document.getElementById('filter');
const start = new URLSearchParams(location.search);
for (const name of ['from', 'to', 'mode']) if (start.has(name)) form.elements[name].value = start.get(name);
form.addEventListener('submit', event => {
  event.preventDefault();
  const query = new URLSearchParams(new FormData(form));
  history.replaceState(null, '', `?${query}`);
  load();
});
if (typeof Chart === 'undefined') {
  document.getElementById('status').textContent = 'The charting library is missing (vendor/chart.umd.js).';
} else {
  load();
}
