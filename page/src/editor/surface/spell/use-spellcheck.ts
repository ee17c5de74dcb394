// The speller in use for one editor: the play's language, the stage's words, the cast, the
// writer's learned words and the words ignored this session. Rebuilt and installed whenever any
// of them changes or the dictionary arrives; switched off with the setting, or without a dictionary.

import { useCallback, useEffect, useRef, useState, useSyncExternalStore } from 'react';
import type { EditorView } from 'prosemirror-view';
import { setSpeller } from '../../spelling';
import { useSettings, useSettingsStore } from '../../../ui/settings/settings-context';
import { ignoredWords } from '../../../spell/session-words';
import { createSpeller, type Lexicon } from '../../../spell/speller';
import { STAGE_WORDS } from '../../../spell/stage-words';

export interface SpellcheckInputs {
  /** The play's language tag. */
  language: unknown;
  /** The binder's cast names. */
  cast: readonly string[];
  /** The dictionary loader (the built page's by default). */
  load?: (tag: unknown) => Promise<Lexicon | null>;
  /** Whether to check at all; the writer's setting when not given. */
  enabled?: boolean;
  /** The writer's learned words; the setting's when not given. */
  learnedWords?: readonly string[];
  /** Where "Learn Spelling" goes; the settings store's learn operation when not given. */
  onLearn?: (word: string) => void;
}

const builtIn = (tag: unknown) => import('../../../spell/load-dictionary').then((m) => m.loadDictionary(tag));

export function useSpellcheck(view: EditorView | null, { language, cast, load = builtIn, enabled, learnedWords, onLearn }: SpellcheckInputs) {
  const settings = useSettings();
  const store = useSettingsStore();
  const on = enabled ?? settings.spellcheck;
  const learned = learnedWords ?? settings.learnedWords;
  const ignored = useSyncExternalStore(ignoredWords.subscribe, ignoredWords.get);
  const [lexicon, setLexicon] = useState<{ tag: unknown; lexicon: Lexicon } | null>(null);
  const castKey = cast.join('\n');

  useEffect(() => {
    let live = true;
    if (!on) return;
    load(language).then(
      (l) => live && setLexicon((old) => (!l ? null : old?.lexicon === l && old.tag === language ? old : { tag: language, lexicon: l })),
      // No dictionary: no check this session, and nothing said.
      () => live && setLexicon(null),
    );
    return () => {
      live = false;
    };
  }, [language, load, on]);

  useEffect(() => {
    if (!view || view.isDestroyed) return;
    const l = on && lexicon && lexicon.tag === language ? lexicon.lexicon : null;
    const speller = l ? createSpeller(l, [...STAGE_WORDS, ...castKey.split('\n'), ...learned, ...ignored]) : null;
    setSpeller(speller)(view.state, view.dispatch);
  }, [view, lexicon, language, on, learned, castKey, ignored]);

  const learnRef = useRef(onLearn);
  learnRef.current = onLearn;
  const learn = useCallback((word: string) => (learnRef.current ? learnRef.current(word) : void store.learnWord(word)), [store]);
  const ignore = useCallback((word: string) => ignoredWords.add(word), []);
  return { learn, ignore };
}
