// Lays the trees written by `flexbox_oracle generate` out with an independent flexbox
// engine and lists where it and ours disagree (more than half a pixel on any box).
// Disagreements where the other engine departs from the CSS text in a known way are
// counted apart (KNOWN below); every other one is shrunk to a smallest tree that still
// disagrees, and the small trees are grouped by the properties they need and printed
// with examples, to be judged by the CSS text (a departure of ours is fixed in
// src/gui/layout.cpp, one of theirs joins KNOWN). Nothing here runs in CI.
//
//   node compare.mjs TREES.jsonl PATH/TO/flexbox_oracle [MAX_EXAMPLES]
//   node compare.mjs --tree PATH/TO/flexbox_oracle '{"avail":[w,h],"root":{…}}'

import { spawn } from 'node:child_process';
import { createInterface } from 'node:readline';
import { readFileSync } from 'node:fs';
import Yoga, {
  Align, Display, Edge, Errata, ExperimentalFeature, FlexDirection, Gutter, Justify,
  MeasureMode, Overflow, PositionType, Wrap,
} from 'yoga-layout';

const TOLERANCE = 0.5;

// ---- The reference engine -------------------------------------------------------------

const config = Yoga.Config.create();
config.setErrata(Errata.None); // its most standard behaviour
config.setPointScaleFactor(0); // no rounding to pixels
config.setExperimentalFeatureEnabled(ExperimentalFeature.WebFlexBasis, true);

const EDGES = [Edge.Top, Edge.Right, Edge.Bottom, Edge.Left];
const ALIGN = { start: Align.FlexStart, center: Align.Center, end: Align.FlexEnd, stretch: Align.Stretch };
const CONTENT = {
  ...ALIGN, 'space-between': Align.SpaceBetween, 'space-around': Align.SpaceAround,
  'space-evenly': Align.SpaceEvenly,
};
const JUSTIFY = {
  start: Justify.FlexStart, center: Justify.Center, end: Justify.FlexEnd,
  'space-between': Justify.SpaceBetween, 'space-around': Justify.SpaceAround,
  'space-evenly': Justify.SpaceEvenly,
};

const isLength = (v) => typeof v === 'number' || (typeof v === 'string' && v.endsWith('%'));

// The same leaves as oracle.cpp: a fixed content size, or words that wrap.
function measureOf(m) {
  if (m.kind === 'text') {
    return (width, widthMode) => {
      const limit = widthMode === MeasureMode.Undefined ? Infinity : width;
      const perLine = Number.isFinite(limit)
        ? Math.min(Math.max(Math.floor(limit / m.ww + 1e-4), 1), m.n) : m.n;
      const lines = Math.ceil(m.n / perLine);
      return {
        width: widthMode === MeasureMode.Exactly ? width : perLine * m.ww,
        height: lines * m.lh,
      };
    };
  }
  return (width, widthMode, height, heightMode) => ({
    width: widthMode === MeasureMode.Exactly ? width : m.w,
    height: heightMode === MeasureMode.Exactly ? height : m.h,
  });
}

function buildYoga(node) {
  const y = Yoga.Node.create(config);
  y.setFlexDirection(node.dir === 'row' ? FlexDirection.Row : FlexDirection.Column);
  y.setFlexWrap(node.wrap ? Wrap.Wrap : Wrap.NoWrap);
  y.setPositionType(node.abs ? PositionType.Absolute : PositionType.Relative);
  y.setDisplay(node.none ? Display.None : Display.Flex);
  y.setWidth(isLength(node.w) ? node.w : 'auto');
  y.setHeight(isLength(node.h) ? node.h : 'auto');
  if (isLength(node.minw)) y.setMinWidth(node.minw);
  if (isLength(node.minh)) y.setMinHeight(node.minh);
  if (isLength(node.maxw)) y.setMaxWidth(node.maxw);
  if (isLength(node.maxh)) y.setMaxHeight(node.maxh);
  y.setFlexBasis(isLength(node.basis) ? node.basis : 'auto');
  y.setGap(Gutter.Column, isLength(node.gapx) ? node.gapx : 0);
  y.setGap(Gutter.Row, isLength(node.gapy) ? node.gapy : 0);
  EDGES.forEach((edge, i) => {
    if (node.pad) y.setPadding(edge, node.pad[i]);
    if (node.mar) y.setMargin(edge, node.mar[i]);
    if (node.bor) y.setBorder(edge, node.bor[i]);
    if (node.ins && isLength(node.ins[i])) y.setPosition(edge, node.ins[i]);
  });
  y.setFlexGrow(node.grow ?? 0);
  y.setFlexShrink(node.shrink ?? 1);
  y.setAlignItems(ALIGN[node.items ?? 'stretch']);
  y.setAlignSelf(node.self ? ALIGN[node.self] : Align.Auto);
  y.setJustifyContent(JUSTIFY[node.justify ?? 'start']);
  y.setAlignContent(CONTENT[node.content ?? 'stretch']);
  y.setOverflow(node.hidden ? Overflow.Hidden : Overflow.Visible);
  if (node.measure) y.setMeasureFunc(measureOf(node.measure));
  (node.children ?? []).forEach((child, i) => y.insertChild(buildYoga(child), i));
  return y;
}

function theirBoxes(tree) {
  const root = buildYoga(tree.root);
  root.calculateLayout(tree.avail[0], tree.avail[1]);
  const boxes = [];
  const walk = (y, x0, y0) => {
    const x = x0 + y.getComputedLeft();
    const top = y0 + y.getComputedTop();
    boxes.push([x, top, y.getComputedWidth(), y.getComputedHeight()]);
    for (let i = 0; i < y.getChildCount(); ++i) walk(y.getChild(i), x, top);
  };
  walk(root, -root.getComputedLeft(), -root.getComputedTop());
  root.freeRecursive();
  return boxes;
}

// ---- Our engine, as a child process answering one tree per line -----------------------

class Ours {
  constructor(program) {
    this.process = spawn(program, ['layout'], { stdio: ['pipe', 'pipe', 'inherit'] });
    this.waiting = [];
    createInterface({ input: this.process.stdout })
      .on('line', (line) => this.waiting.shift()(JSON.parse(line)));
  }
  boxes(tree) {
    return new Promise((resolve) => {
      this.waiting.push(resolve);
      this.process.stdin.write(`${JSON.stringify({ avail: tree.avail, root: tree.root })}\n`);
    });
  }
  close() { this.process.stdin.end(); }
}

// ---- Comparison -----------------------------------------------------------------------

// Nodes in depth-first order, each with whether it is laid out at all.
function flatten(tree) {
  const out = [];
  const walk = (node, hidden) => {
    const gone = hidden || !!node.none;
    out.push({ node, gone });
    (node.children ?? []).forEach((child) => walk(child, gone));
  };
  walk(tree.root, false);
  return out;
}

// The first node whose box differs, as "index:what", or null.
function difference(tree, ours, theirs) {
  const nodes = flatten(tree);
  for (let i = 0; i < nodes.length; ++i) {
    if (nodes[i].gone) continue;
    const what = ['x', 'y', 'w', 'h'].filter((_, k) => !(Math.abs(ours[i][k] - theirs[i][k]) <= TOLERANCE));
    if (what.length) return `${i}:${what.join('')}`;
  }
  return null;
}

const clone = (v) => structuredClone(v);

// ---- Known departures of the other engine from the CSS text --------------------------

function* nodesOf(node, path = []) {
  yield [node, path];
  for (let i = 0; i < (node.children ?? []).length; ++i) yield* nodesOf(node.children[i], [...path, i]);
}

function at(tree, path) {
  let node = tree.root;
  for (const i of path) node = node.children[i];
  return node;
}

// Every node with its parent and its index in the depth-first box lists.
function indexed(tree) {
  const list = [];
  const walk = (node, parent) => {
    const entry = { node, parent, index: list.length };
    list.push(entry);
    (node.children ?? []).forEach((child) => walk(child, entry));
  };
  walk(tree.root, null);
  return list;
}

const isPercent = (v) => typeof v === 'string' && v.endsWith('%');
const px = (v, base) => (isPercent(v) ? (parseFloat(v) / 100) * base : typeof v === 'number' ? v : 0);

// The space our layout gave a node's children: its content box (its padding box for
// absolute children), from our boxes.
function innerOf(entry, boxes, avail, absolute) {
  const [, , w, h] = boxes[entry.index];
  const base = entry.parent ? innerOf(entry.parent, boxes, avail, !!entry.node.abs)[0] : avail[0];
  const pad = (entry.node.pad ?? [0, 0, 0, 0]).map((v) => px(v, base));
  const bor = entry.node.bor ?? [0, 0, 0, 0];
  if (absolute) return [w - bor[1] - bor[3], h - bor[0] - bor[2]];
  return [w - pad[1] - pad[3] - bor[1] - bor[3], h - pad[0] - pad[2] - bor[0] - bor[2]];
}

// Each entry says why the other engine is wrong by the CSS text, and either changes the
// tree so that our engine follows the other one (`change`; the disagreement is that
// departure when the change removes it; with `forOthers` the change is made to the
// other engine's tree instead) or recognises the departure in a shrunk tree
// (`matches`). Each was judged on shrunk examples by the CSS Flexbox Level 1 text.
const KNOWN = [
  {
    // 4.5: a flex item's minimum main size is its content-based minimum unless it sets
    // one or clips its overflow; the other engine's automatic minimum is 0.
    name: 'no automatic minimum size: items shrink below their min-content size',
    change(tree) {
      for (const [node, path] of nodesOf(tree.root)) {
        if (!path.length) continue;
        for (const key of ['minw', 'minh']) if (!isLength(node[key])) node[key] = 0;
      }
      return true;
    },
  },
  {
    // 9.8 and CSS2 10.5: a percentage resolves against the box's definite size (a flexed
    // or stretched item's size is definite), and one against a size not yet known counts
    // as auto (zero for padding and margins) while that size is found from the content.
    // The other engine resolves it against the space offered. Replaced by the pixels
    // our layout resolved it to, the trees agree.
    name: 'percentages resolved against the space offered, not the box they belong to',
    forOthers: true,
    change(tree, boxes) {
      let changed = false;
      const list = indexed(tree);
      for (const entry of list) {
        const { node, parent } = entry;
        const own = innerOf(entry, boxes, tree.avail, false);
        const outer = parent ? innerOf(parent, boxes, tree.avail, !!node.abs) : tree.avail;
        const row = parent && parent.node.dir === 'row';
        const base = {
          w: outer[0], minw: outer[0], maxw: outer[0], h: outer[1], minh: outer[1], maxh: outer[1],
          basis: row ? outer[0] : outer[1], gapx: own[0], gapy: own[1],
        };
        for (const [key, b] of Object.entries(base)) {
          if (isPercent(node[key])) {
            node[key] = px(node[key], b);
            changed = true;
          }
        }
        for (const key of ['pad', 'mar', 'ins']) {
          if (!node[key]) continue;
          node[key] = node[key].map((v, i) => {
            if (!isPercent(v)) return v;
            changed = true;
            return px(v, key === 'ins' && i % 2 === 0 ? outer[1] : outer[0]);
          });
        }
      }
      return changed;
    },
  },
  {
    // CSS2 9.4.3 (relative positioning applies to flex items): the other engine ignores
    // the cross-axis offsets of items in a wrapping container.
    name: 'relative offsets across the lines ignored in wrapping containers',
    change(tree) {
      let changed = false;
      for (const { node, parent } of indexed(tree)) {
        if (parent?.node.wrap && !node.abs && node.ins) {
          const sides = parent.node.dir === 'row' ? [0, 2] : [1, 3];
          for (const i of sides) node.ins[i] = 'auto';
          changed = true;
        }
      }
      return changed;
    },
  },
  {
    // 9.2 step 3: a column's auto height counts its items' flex base sizes; the other
    // engine drops those of growing items, and all of them inside absolutely positioned
    // boxes.
    name: 'flex bases ignored when an auto-height column is sized from its content',
    change(tree) {
      let changed = false;
      const inAbsolute = (entry) => !!entry && (!!entry.node.abs || inAbsolute(entry.parent));
      for (const { node, parent } of indexed(tree)) {
        if (parent?.parent && parent.node.dir !== 'row' && !isLength(parent.node.h) && isLength(node.basis)
          && (node.grow || inAbsolute(parent))) {
          delete node.basis;
          changed = true;
        }
      }
      return changed;
    },
  },
  {
    // 9.9.1: an auto-width container is as wide as its items' max-content contributions
    // (their widths, not their flex bases); the other engine adds up the bases.
    name: 'content-sized rows add up flex bases instead of max-content contributions',
    change(tree) {
      let changed = false;
      for (const { node, parent } of indexed(tree)) {
        if (parent?.node.dir === 'row' && !isLength(parent.node.w) && isLength(node.basis) && !node.abs) {
          node.w = node.basis;
          changed = true;
        }
      }
      return changed;
    },
  },
  {
    // 9.4 step 9: margins add to an item's outer size on their own axis only; in
    // wrapping containers the other engine adds an item's cross-axis margins to its main
    // size.
    name: 'cross-axis margins added to the main size in wrapping containers',
    matches(tree, ours, theirs, diff) {
      const entry = indexed(tree)[Number(diff.split(':')[0])];
      if (!entry.parent?.node.wrap || !entry.node.mar) return false;
      const row = entry.parent.node.dir === 'row';
      const base = innerOf(entry.parent, ours, tree.avail, false)[0];
      const m = entry.node.mar.map((v) => px(v, base));
      const k = row ? 2 : 3;
      const extra = row ? m[0] + m[2] : m[1] + m[3];
      return Math.abs(theirs[entry.index][k] - ours[entry.index][k] - extra) <= TOLERANCE;
    },
  },
  {
    // 6 and 9.4 steps 8 and 15: a wrapping container is multi-line even with a single
    // line, which is as high as its items and placed by align-content; the other engine
    // gives a lone line the container's cross size.
    name: 'the single line of a wrapping container laid out as if it did not wrap',
    matches(tree) {
      return indexed(tree).some(({ node }) => node.wrap
        && (node.children ?? []).filter((c) => !c.abs).length === 1);
    },
  },
  {
    // 8.2 and 8.4: overflowing items spaced around are centred (as are spaced-evenly
    // ones, whose fallback CSS Box Alignment sets to centre); the other engine starts
    // them at the start.
    name: 'overflowing space-around and space-evenly content not centred',
    matches(tree, ours, theirs, diff) {
      return /:[xy]+$/.test(diff) && indexed(tree).some(({ node }) => /space-(around|evenly)/
        .test(`${node.justify} ${node.content}`));
    },
  },
  {
    // 4.1: an absolutely positioned child sits where it would as the only item, and a
    // wrapping container places that item's line by align-content; the other engine
    // uses align-items only.
    name: 'static position of absolute children ignores align-content',
    matches(tree, ours, theirs, diff) {
      const entry = indexed(tree)[Number(diff.split(':')[0])];
      return !!(entry.node.abs && entry.parent?.node.wrap && entry.parent.node.content);
    },
  },
  {
    // 9.2 step 3: a content-based flex basis is the max-content size, which the line
    // then shrinks or stretches; the other engine measures text at the space offered and
    // keeps the width of its wrapped lines.
    name: 'text items keep the width of their wrapped lines instead of the flexed width',
    matches(tree, ours, theirs) {
      return indexed(tree).some((entry) => {
        const m = entry.node.measure;
        if (m?.kind !== 'text' || entry.node.abs) return false;
        const inner = innerOf(entry, ours, tree.avail, false)[0];
        const wrapped = Math.min(m.n, Math.max(1, Math.floor(inner / m.ww + 1e-4))) * m.ww;
        const width = ours[entry.index][2];
        const space = entry.parent ? innerOf(entry.parent, ours, tree.avail, false)[0] : inner;
        const offered = Math.min(m.n, Math.max(1, Math.floor(space / m.ww + 1e-4))) * m.ww;
        return Math.abs(width - theirs[entry.index][2]) > TOLERANCE
          && [wrapped, offered].some((w) => Math.abs(theirs[entry.index][2] - (width - inner + w)) <= TOLERANCE);
      });
    },
  },
  {
    // CSS2 10.3.7: an absolutely positioned box of auto width is shrink-to-fit in the
    // space its insets leave; the other engine gives text its max-content width or the
    // whole containing block.
    name: 'absolutely positioned text not sized shrink-to-fit beside its insets',
    matches(tree, ours, theirs, diff) {
      const list = indexed(tree);
      const inAbsolute = (entry) => !!entry && (!!entry.node.abs || inAbsolute(entry.parent));
      return inAbsolute(list[Number(diff.split(':')[0])]) && list.some(({ node }) => node.measure?.kind === 'text');
    },
  },
  {
    // CSS2 10.2 and 10.5 with 9.8: a percentage of a size still being found from the
    // content counts as auto (zero for padding and margins) while it is found, then
    // resolves against the size found; the other engine resolves it against the space
    // offered to the box. Recognised once no other departure explains the shrunk tree.
    name: 'percentages of sizes found from the content',
    matches(tree) {
      return indexed(tree).some(({ node, parent }) => parent && Object.entries(node)
        .some(([key, v]) => key !== 'children' && (isPercent(v) || (Array.isArray(v) && v.some(isPercent)))));
    },
  },
  {
    // 9.4 steps 4 and 7, 4.5, CSS2 10.4 and 10.7: a box's contribution to its container
    // is its size after its minimum and maximum, its content is laid out at that size,
    // and the minimum wins over the maximum; the other engine sizes containers and
    // content from the size before the limits and lets the maximum win.
    name: 'minimum and maximum sizes applied after the content or container is sized',
    matches(tree) {
      return indexed(tree).some(({ node, parent }) => parent
        && ['minw', 'minh', 'maxw', 'maxh'].some((key) => isLength(node[key])));
    },
  },
  {
    // 9.2 step 3 with fit-content: a box that is not stretched is never narrower than its
    // min-content size, even when that overflows; the other engine caps it at the space
    // offered.
    name: 'fit-content capped at the space offered, below the min-content size',
    matches(tree, ours, theirs, diff) {
      const entry = indexed(tree)[Number(diff.split(':')[0])];
      if (!entry.parent || !diff.endsWith('w')) return false;
      const space = innerOf(entry.parent, ours, tree.avail, false)[0];
      return ours[entry.index][2] > theirs[entry.index][2] + TOLERANCE
        && Math.abs(theirs[entry.index][2] - space) <= TOLERANCE;
    },
  },
];

// Which known departure, if any, explains the disagreement on `tree`; departures
// recognised by their shape only once the tree is shrunk.
async function explain(ours, tree, oursBoxes, theirs, shrunk = false) {
  const diff = difference(tree, oursBoxes, theirs);
  const agree = async (known, changed) => (known.forOthers
    ? !difference(tree, oursBoxes, theirBoxes(changed))
    : !difference(tree, await ours.boxes(changed), theirs));
  for (const known of KNOWN) {
    if (known.matches) {
      if (shrunk && known.matches(tree, oursBoxes, theirs, diff)) return known.name;
      continue;
    }
    const changed = clone(tree);
    if (known.change(changed, oursBoxes) && await agree(known, changed)) return known.name;
  }
  // Several of them in one tree.
  const mine = clone(tree);
  const others = clone(tree);
  for (const known of KNOWN) if (known.change) known.change(known.forOthers ? others : mine, oursBoxes);
  if (!difference(tree, await ours.boxes(mine), theirBoxes(others))) return 'several of the above in one tree';
  return null;
}

// ---- Shrinking ------------------------------------------------------------------------

// Smaller variants of `tree`: without a subtree, without a property, with one edge at 0.
function* smaller(tree) {
  for (const [node, path] of nodesOf(tree.root)) {
    for (let i = 0; i < (node.children ?? []).length; ++i) {
      const t = clone(tree);
      const parent = at(t, path);
      parent.children.splice(i, 1);
      if (!parent.children.length) delete parent.children;
      yield t;
    }
    for (const key of Object.keys(node)) {
      if (key === 'children') continue;
      if (Array.isArray(node[key])) {
        for (let i = 0; i < 4; ++i) {
          if (node[key][i] === 0 || node[key][i] === 'auto') continue;
          const t = clone(tree);
          at(t, path)[key][i] = key === 'ins' ? 'auto' : 0;
          yield t;
        }
      }
      const t = clone(tree);
      delete at(t, path)[key];
      yield t;
    }
  }
}

async function shrink(ours, tree) {
  const stillDisagrees = async (t) => {
    const theirs = theirBoxes(t);
    const mine = await ours.boxes(t);
    if (!difference(t, mine, theirs)) return false;
    return !(await explain(ours, t, mine, theirs));
  };
  let current = tree;
  for (let progress = true; progress;) {
    progress = false;
    for (const candidate of smaller(current)) {
      if (await stillDisagrees(candidate)) {
        current = candidate;
        progress = true;
        break;
      }
    }
  }
  return current;
}

// A small tree's shape: its properties without their values (kinds of length only),
// enumerations with theirs, and children in brackets.
function shape(node) {
  const kind = (v) => (typeof v === 'string' && v.endsWith('%') ? '%' : 'px');
  const parts = [];
  for (const [key, value] of Object.entries(node)) {
    if (key === 'children') continue;
    if (Array.isArray(value)) {
      const sides = value.map((v, i) => (v === 0 || v === 'auto' ? '' : 'trbl'[i] + (kind(v) === '%' ? '%' : ''))).join('');
      parts.push(`${key}:${sides}`);
    } else if (key === 'measure') {
      parts.push(`measure:${value.kind}`);
    } else if (typeof value === 'boolean') {
      parts.push(key);
    } else if (['dir', 'items', 'self', 'justify', 'content'].includes(key)) {
      parts.push(`${key}:${value}`);
    } else if (key === 'shrink' || key === 'grow') {
      parts.push(value === 0 ? `${key}:0` : key);
    } else {
      parts.push(`${key}:${kind(value)}`);
    }
  }
  parts.sort();
  const children = (node.children ?? []).map(shape);
  return `{${parts.join(' ')}}${children.length ? `[${children.join(', ')}]` : ''}`;
}

// The properties a shrunk tree needs to disagree, whatever their nodes: the class.
function features(root) {
  const found = new Set();
  for (const [node, path] of nodesOf(root)) {
    for (const [key, value] of Object.entries(node)) {
      if (key === 'children' || (key === 'dir' && !path.length)) continue;
      if (['dir', 'items', 'self', 'justify', 'content'].includes(key)) found.add(`${key}:${value}`);
      else if (key === 'measure') found.add(`measure:${value.kind}`);
      else if (Array.isArray(value)) found.add(value.some(isPercent) ? `${key}%` : key);
      else found.add(isPercent(value) ? `${key}%` : key);
    }
  }
  return [...found].sort().join(' ') || '(plain boxes)';
}

// ---- Main -----------------------------------------------------------------------------

const [treesPath, program, maxExamples = '3'] = process.argv.slice(2);
const ours = new Ours(program);
const round = (boxes) => JSON.stringify(boxes.map((b) => b.map((v) => Math.round(v * 100) / 100)));
if (treesPath === '--tree') {
  // One tree given on the command line: print both engines' boxes.
  const tree = JSON.parse(maxExamples);
  console.log(`ours   ${round(await ours.boxes(tree))}\ntheirs ${round(theirBoxes(tree))}`);
  ours.close();
  process.exit(0);
}
const lines = readFileSync(treesPath, 'utf8').split('\n').filter(Boolean);
const excluded = new Map();
const classes = new Map();
let agreeing = 0;
for (const line of lines) {
  const tree = JSON.parse(line);
  const theirs = theirBoxes(tree);
  if (!difference(tree, tree.ours, theirs)) {
    ++agreeing;
    continue;
  }
  const reason = await explain(ours, tree, tree.ours, theirs);
  if (reason) {
    excluded.set(reason, (excluded.get(reason) ?? 0) + 1);
    continue;
  }
  const small = await shrink(ours, tree);
  const oursSmall = await ours.boxes(small);
  const theirsSmall = theirBoxes(small);
  const shrunkReason = await explain(ours, small, oursSmall, theirsSmall, true);
  if (shrunkReason) {
    excluded.set(shrunkReason, (excluded.get(shrunkReason) ?? 0) + 1);
    continue;
  }
  const key = features(small.root);
  const entry = classes.get(key) ?? { count: 0, examples: [] };
  entry.count += 1;
  if (entry.examples.length < Number(maxExamples)) {
    entry.examples.push({
      avail: small.avail, root: small.root, ours: oursSmall, theirs: theirsSmall,
      shape: `${shape(small.root)} @${difference(small, oursSmall, theirsSmall)}`,
    });
  }
  classes.set(key, entry);
}
ours.close();

console.log(`${lines.length} trees: ${agreeing} agree, ${lines.length - agreeing} disagree`);
console.log('\nKnown departures of the reference engine from the CSS text:');
if (!excluded.size) console.log('  none');
for (const [name, count] of [...excluded].sort((a, b) => b[1] - a[1])) console.log(`  ${count}\t${name}`);
console.log(`\nOther disagreements (${classes.size} classes), shrunk; boxes are [x, y, w, h], depth first:`);
for (const [key, entry] of [...classes].sort((a, b) => b[1].count - a[1].count)) {
  console.log(`\n${entry.count}\t${key}`);
  for (const e of entry.examples) {
    console.log(`  shape  ${e.shape}`);
    console.log(`  tree   ${JSON.stringify({ avail: e.avail, root: e.root })}`);
    console.log(`  ours   ${round(e.ours)}`);
    console.log(`  theirs ${round(e.theirs)}`);
  }
}
