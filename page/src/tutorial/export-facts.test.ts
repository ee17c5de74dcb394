import { describe, expect, it } from 'vitest';
import { CLOSED_EXPORT, exportFactsNow, publishExportFacts, subscribeExportFacts } from './export-facts';

describe('the export facts', () => {
  it('tells each subscriber, in order, only when a fact changes', () => {
    const heard: string[] = [];
    const stops = ['first', 'second'].map((who) => subscribeExportFacts(() => heard.push(who)));
    const open = { ...CLOSED_EXPORT, open: true };
    publishExportFacts(open);
    publishExportFacts({ ...open });
    expect(heard).toEqual(['first', 'second']);
    publishExportFacts(CLOSED_EXPORT);
    expect(heard).toEqual(['first', 'second', 'first', 'second']);
    expect(exportFactsNow()).toEqual(CLOSED_EXPORT);
    stops.forEach((stop) => stop());
  });
});
