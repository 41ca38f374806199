// The npm "stemmer" package on the same word list as bench_stemmer, with the
// same modes (see StemmerBench.cpp):
//
//   node npm-stemmer.mjs MODULES stems FILE
//   node npm-stemmer.mjs MODULES time FILE [SECONDS]
//
// MODULES is the node_modules folder the package was installed into.
import {readFileSync} from 'node:fs';
import {join} from 'node:path';
import {pathToFileURL} from 'node:url';

const [modules, mode, file, secondsText] = process.argv.slice(2);
if (!modules || !file || (mode !== 'stems' && mode !== 'time')) {
    console.error('usage: node npm-stemmer.mjs MODULES stems|time FILE [SECONDS]');
    process.exit(2);
}
const {stemmer} = await import(pathToFileURL(join(modules, 'stemmer', 'index.js')).href);
const words = readFileSync(file, 'utf8').split('\n').filter((w) => w.length > 0);

if (mode === 'stems') {
    process.stdout.write(words.map((w) => stemmer(w)).join('\n') + '\n');
} else {
    const seconds = Number(secondsText ?? 2);
    const rounds = [];
    let sink = 0;
    for (let round = 0; round < 5; ++round) {
        let stems = 0;
        const start = process.hrtime.bigint();
        let elapsed = 0;
        do {
            for (const w of words) sink += stemmer(w).length;
            stems += words.length;
            elapsed = Number(process.hrtime.bigint() - start) / 1e9;
        } while (elapsed < seconds / 5);
        rounds.push(stems / elapsed);
    }
    if (sink === 1) console.error('');
    rounds.sort((a, b) => a - b);
    console.log(Math.round(rounds[2]));
}
